#include "worktables/disk_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace vq::worktables {
namespace {

constexpr int read_error_code = 102;
constexpr int write_error_code = 103;

bool failure_injected = false;
bool failure_on_growth_only = false;
std::uint64_t bytes_until_failure = 0;

RunError file_error(int code, std::string_view description, const std::string& path) {
  return io_error(code, description, "file '" + full_path(path) + "'");
}

}  // namespace

DiskFile::DiskFile(DiskFile&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
  other.fd_ = -1;
}

DiskFile& DiskFile::operator=(DiskFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

DiskFile::~DiskFile() { close(); }

bool DiskFile::open(const std::string& path, Mode mode) {
  close();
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
  int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return false;
  }
  fd_ = fd;
  path_ = path;
  return true;
}

std::size_t DiskFile::read_at(std::uint64_t offset, void* data, std::size_t size,
                              ErrorHandler& errors) {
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

bool DiskFile::write_at(std::uint64_t offset, const void* data, std::size_t size,
                        ErrorHandler& errors) {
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
        raise(errors, file_error(write_error_code, "file write error", path_));
        return false;
      } else if (chunk > bytes_until_failure) {
        chunk = static_cast<std::size_t>(bytes_until_failure);
      }
    }
    ssize_t n = ::pwrite(fd_, in + done, chunk, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      raise(errors, file_error(write_error_code, "file write error", path_));
      return false;
    }
    if (counted) bytes_until_failure -= static_cast<std::uint64_t>(n);
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool DiskFile::truncate(std::uint64_t size, ErrorHandler& errors) {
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
  if (!kept_) ::unlink(path_.c_str());
}

bool writable_or_absent(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return errno == ENOENT;
  if (S_ISDIR(info.st_mode)) return false;
  return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

std::string full_path(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return path;
  std::string base(cwd);
  if (base != "/") base += '/';
  return base + path;
}

}  // namespace vq::worktables
