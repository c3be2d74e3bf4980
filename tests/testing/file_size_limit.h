// The limit on a file's size (what `ulimit -f` sets) lowered for the
// process while the object lives, with SIGXFSZ ignored as vq ignores it, so
// that a write past the limit fails with EFBIG instead of ending the
// process.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstdint>

namespace vq::testing {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uint64_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &before_);
    previous_signal_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lower = before_;
    lower.rlim_cur = static_cast<rlim_t>(bytes);
    ::setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, previous_signal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  struct rlimit before_ {};
  void (*previous_signal_)(int) = nullptr;
};

}  // namespace vq::testing
