#include "worktables/disk_file.h"

#include "common/erase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace vq::worktables {
namespace {

constexpr int read_error_code = 102;
constexpr int write_error_code = 103;

DiskFile::Identity identity_of(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
          static_cast<std::uint64_t>(info.st_size),
          static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
          static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec};
}

bool has_write_bits(const struct stat& info) { return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0; }

// Descriptors of files closed lately, by the name they were opened under.
struct Parked {
  std::string path;
  int fd = -1;
  DiskFile::Mode mode = DiskFile::Mode::read_only;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};
constexpr std::size_t parked_files = 8;
std::array<Parked, parked_files> parked;
std::size_t next_parking = 0;

void let_go(Parked& p) {
  if (p.fd >= 0) ::close(p.fd);
  p.fd = -1;
  p.path.clear();
}

bool failure_injected = false;
bool failure_on_growth_only = false;
std::uint64_t bytes_until_failure = 0;

RunError file_error(int code, std::string_view description, const std::string& path) {
  return io_error(code, description, "file '" + full_path(path) + "'");
}

}  // namespace

DiskFile::DiskFile(DiskFile&& other) noexcept
    : fd_(other.fd_), mode_(other.mode_), path_(std::move(other.path_)), identity_(other.identity_) {
  other.fd_ = -1;
}

DiskFile& DiskFile::operator=(DiskFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    mode_ = other.mode_;
    path_ = std::move(other.path_);
    identity_ = other.identity_;
    other.fd_ = -1;
  }
  return *this;
}

DiskFile::~DiskFile() { close(); }

bool DiskFile::take_parked(const std::string& path, Mode mode) {
  for (Parked& p : parked) {
    if (p.fd < 0 || p.path != path) continue;
    struct stat info {};
    bool same = mode != Mode::create_new && p.mode == mode && ::stat(path.c_str(), &info) == 0 &&
                S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_dev) == p.device &&
                static_cast<std::uint64_t>(info.st_ino) == p.inode &&
                (mode == Mode::read_only || has_write_bits(info));
    if (!same) {
      let_go(p);
      continue;
    }
    fd_ = p.fd;
    p.fd = -1;
    p.path.clear();
    mode_ = mode;
    path_ = path;
    identity_ = identity_of(info);
    return true;
  }
  return false;
}

void DiskFile::park() {
  if (fd_ < 0) return;
  Parked& p = parked[next_parking];
  next_parking = (next_parking + 1) % parked_files;
  let_go(p);
  p.path = path_;
  p.fd = fd_;
  p.mode = mode_;
  p.device = identity_.device;
  p.inode = identity_.inode;
  fd_ = -1;
}

void DiskFile::look_again() {
  struct stat info {};
  if (fd_ >= 0 && ::fstat(fd_, &info) == 0) identity_ = identity_of(info);
}

bool DiskFile::open(const std::string& path, Mode mode) {
  close();
  if (take_parked(path, mode)) return true;
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::read_only: flags |= O_RDONLY; break;
    case Mode::read_write: flags |= O_RDWR; break;
    case Mode::create_new: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  if (mode != Mode::read_only && !writable_or_absent(path)) {
    errno = EACCES;
    return false;
  }
  if (mode == Mode::create_new) note_file_change();
  int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return false;
  }
  fd_ = fd;
  mode_ = mode == Mode::create_new ? Mode::read_write : mode;
  path_ = path;
  identity_ = identity_of(info);
  return true;
}

std::size_t DiskFile::read_at(std::uint64_t offset, void* data, std::size_t size,
                              ErrorHandler& errors) const {
  auto* out = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd_, out + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      raise(errors, file_error(read_error_code, "file read error", path_));
      return done;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::size_t DiskFile::write_some(std::uint64_t offset, const void* data, std::size_t size) {
  const auto* in = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    std::size_t chunk = size - done;
    bool counted = failure_injected;
    if (failure_injected) {
      std::uint64_t at = offset + done;
      std::uint64_t held = failure_on_growth_only ? this->size() : 0;
      if (at < held) {
        chunk = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, held - at));
        counted = false;
      } else if (bytes_until_failure == 0) {
        errno = ENOSPC;
        return done;
      } else if (chunk > bytes_until_failure) {
        chunk = static_cast<std::size_t>(bytes_until_failure);
      }
    }
    ssize_t n = ::pwrite(fd_, in + done, chunk, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return done;
    if (counted) bytes_until_failure -= static_cast<std::uint64_t>(n);
    done += static_cast<std::size_t>(n);
  }
  return done;
}

bool DiskFile::write_at(std::uint64_t offset, const void* data, std::size_t size,
                        ErrorHandler& errors) {
  if (write_some(offset, data, size) == size) return true;
  raise(errors, file_error(write_error_code, "file write error", path_));
  return false;
}

std::uint64_t DiskFile::reshapes() { return file_changes(); }

bool DiskFile::truncate(std::uint64_t size, ErrorHandler& errors) {
  note_file_change();
  if (::ftruncate(fd_, static_cast<off_t>(size)) == 0) return true;
  raise(errors, file_error(write_error_code, "file write error", path_));
  return false;
}

std::uint64_t DiskFile::size() const {
  struct stat info {};
  if (fd_ < 0 || ::fstat(fd_, &info) != 0) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

void DiskFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void DiskFile::inject_write_failure(std::uint64_t fail_after_bytes, bool growth_only) {
  failure_injected = true;
  failure_on_growth_only = growth_only;
  bytes_until_failure = fail_after_bytes;
}

void DiskFile::clear_injected_failure() { failure_injected = false; }

UnfinishedFile::~UnfinishedFile() {
  if (!kept_ && ::unlink(path_.c_str()) == 0) note_file_change();
}

bool writable_or_absent(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return errno == ENOENT;
  return !S_ISDIR(info.st_mode) && !is_read_only(path);
}

}  // namespace vq::worktables
