// A real file system of a chosen size (a tmpfs) mounted on a directory of
// the test's: every file written there shares its room, so a write meets a
// full disk as it would on the user's machine, whichever file took the room
// before it.  Mounting needs root; where it is refused, mounted() is false
// and refusal() says why, for the test to report.
#pragma once

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testing/scratch_dir.h"

namespace vq::testing {

class SmallDisk {
 public:
  // Mounts a file system of that many bytes (rounded up to whole pages) on
  // the directory, which must exist and be empty.
  SmallDisk(const std::filesystem::path& where, std::uint64_t bytes) : where_(where) {
    std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) == 0) {
      mounted_ = true;
    } else {
      refusal_ = "cannot mount a tmpfs on " + where.string() + ": " + std::strerror(errno);
    }
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& refusal() const { return refusal_; }

 private:
  std::filesystem::path where_;
  bool mounted_ = false;
  std::string refusal_;
};

// Every file of the directory by name, with its bytes.
inline std::map<std::string, std::string> directory_files(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.is_regular_file()) files[entry.path().filename().string()] = read_file(entry.path());
  return files;
}

// The files of the directory that hold more of the disk than their length
// needs (room set aside and not given back), one line each.
inline std::vector<std::string> files_holding_room(const std::filesystem::path& dir) {
  std::vector<std::string> problems;
  const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    struct stat info {};
    if (::stat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    auto length = static_cast<std::uint64_t>(info.st_size);
    std::uint64_t held = static_cast<std::uint64_t>(info.st_blocks) * 512;
    std::uint64_t needed = (length + page - 1) / page * page;
    if (held > needed)
      problems.push_back(entry.path().filename().string() + " holds " + std::to_string(held) + " bytes of disk for " +
                         std::to_string(length));
  }
  return problems;
}

}  // namespace vq::testing
