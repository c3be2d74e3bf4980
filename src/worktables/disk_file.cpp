#include "worktables/disk_file.h"

#include "common/disk_room.h"
#include "common/erase.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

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
std::array<Parked, 8> parked;
std::size_t next_parking = 0;

// What the injected write failure models.  On a full disk only bytes that
// make a file longer fail, and room set aside is taken from what the
// injected disk has left; a disk that fails every write cannot be foreseen;
// a failing device fails writes with EIO while room is set aside and given
// back on the real disk.
enum class InjectedWrites { none, full_disk, every_write, failing_device };
InjectedWrites injected_writes = InjectedWrites::none;
std::uint64_t bytes_until_failure = 0;
bool replace_failure_injected = false;
int cut_failures_injected = 0;
int set_aside_failure_injected = 0;
// Where reads of the file of that name fail (nowhere while from == to).
struct BadSpot {
  std::string name;
  std::uint64_t from = 0;
  std::uint64_t to = 0;
} bad_spot;

// Room set aside is modelled by the injection, not taken from the real disk.
bool room_modelled() {
  return injected_writes == InjectedWrites::full_disk || injected_writes == InjectedWrites::every_write;
}

// Room set aside for a file is taken ahead of what it needs, as much again
// as the file holds within these bounds: a growing table asks the disk once
// every few megabytes, and a small one holds little it does not use.
constexpr std::uint64_t least_reserved_ahead = 64u << 10;
constexpr std::uint64_t most_reserved_ahead = 4u << 20;
std::uint64_t size_of(int fd) {
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

// The open files that may hold room beyond their end: room set aside, or
// taken in part by a setting-aside that failed.  Parked files hold none.
std::vector<DiskFile*> holding_room;

void let_go(Parked& p) {
  if (p.fd >= 0) ::close(p.fd);
  p.fd = -1;
  p.path.clear();
}

// Writers outside the table layer ask here for room back on a full disk.
const bool room_keeper_set = (set_room_keeper([] { return DiskFile::give_back_all_room(nullptr); }), true);

RunError file_error(int code, std::string_view description, const std::string& path) {
  return io_error(code, description, "file '" + full_path(path) + "'");
}

}  // namespace

DiskFile::DiskFile(DiskFile&& other) noexcept { *this = std::move(other); }

DiskFile& DiskFile::operator=(DiskFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    reserved_end_ = std::exchange(other.reserved_end_, 0);
    cannot_reserve_ = std::exchange(other.cannot_reserve_, false);
    mode_ = other.mode_;
    path_ = std::move(other.path_);
    identity_ = other.identity_;
    // What waits belongs to whoever owns the file object, not to the file.
    if (std::exchange(other.holds_room_, false)) {
      std::replace(holding_room.begin(), holding_room.end(), &other, this);
      holds_room_ = true;
    }
  }
  return *this;
}

void DiskFile::hold_room() {
  if (holds_room_) return;
  holding_room.push_back(this);
  holds_room_ = true;
}

void DiskFile::release_hold() {
  if (!std::exchange(holds_room_, false)) return;
  holding_room.erase(std::find(holding_room.begin(), holding_room.end(), this));
}

bool DiskFile::cut(std::uint64_t size) {
  if (cut_failures_injected > 0) {
    --cut_failures_injected;
    errno = EIO;
    return false;
  }
  return ::ftruncate(fd_, static_cast<off_t>(size)) == 0;
}

bool DiskFile::give_back_room() {
  if (!holds_room_) {
    reserved_end_ = 0;
    return false;
  }
  // Cutting a file at its own length drops what lies beyond it (a hole
  // cannot be punched there on every file system).  Until a cut has
  // succeeded the file keeps its room, and its place on the list: a later
  // full disk, or the close, tries again.
  if (fd_ < 0 || !cut(size_of(fd_))) return false;
  reserved_end_ = 0;
  release_hold();
  // The cut moves the file's change times.
  look_again();
  return true;
}

bool DiskFile::hand_back_room() {
  if (!holds_room_) return false;
  if (waiting_ != nullptr && !waiting_->write_out_quietly()) return false;
  return give_back_room();
}

bool DiskFile::give_back_all_room(const DiskFile* busy) {
  // Writes made while giving back do not ask again.
  static bool giving_back = false;
  if (giving_back || room_modelled()) return false;
  giving_back = true;
  bool gave = false;
  std::vector<DiskFile*> holders = holding_room;
  for (DiskFile* file : holders) {
    // A file whose writes are under way keeps its room, under any name.
    if (busy != nullptr && file->identity_.device == busy->identity_.device &&
        file->identity_.inode == busy->identity_.inode)
      continue;
    gave = file->hand_back_room() || gave;
  }
  giving_back = false;
  return gave;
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
  let_go_of_room();
  Parked& p = parked[next_parking];
  next_parking = (next_parking + 1) % parked.size();
  let_go(p);
  p.path = path_;
  p.fd = fd_;
  p.mode = mode_;
  p.device = identity_.device;
  p.inode = identity_.inode;
  fd_ = -1;
  cannot_reserve_ = false;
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

DiskFile::Read DiskFile::read_some(std::uint64_t offset, void* data, std::size_t size) const {
  auto* out = static_cast<char*>(data);
  Read read;
  while (read.bytes < size) {
    std::uint64_t at = offset + read.bytes;
    std::size_t chunk = size - read.bytes;
    if (bad_spot.to > bad_spot.from && at < bad_spot.to && at + chunk > bad_spot.from &&
        std::string_view(path_).substr(path_.rfind('/') + 1) == bad_spot.name) {
      if (at >= bad_spot.from) {
        errno = EIO;
        read.failed = true;
        return read;
      }
      chunk = static_cast<std::size_t>(bad_spot.from - at);
    }
    ssize_t n = ::pread(fd_, out + read.bytes, chunk, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      read.failed = true;
      return read;
    }
    if (n == 0) break;
    read.bytes += static_cast<std::size_t>(n);
  }
  return read;
}

DiskFile::Read DiskFile::read_at(std::uint64_t offset, void* data, std::size_t size, ErrorHandler& errors) const {
  Read read = read_some(offset, data, size);
  if (read.failed) raise(errors, file_error(read_error_code, "file read error", path_));
  return read;
}

std::size_t DiskFile::write_some(std::uint64_t offset, const void* data, std::size_t size) {
  const auto* in = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    std::size_t chunk = size - done;
    bool counted = injected_writes != InjectedWrites::none;
    if (counted) {
      std::uint64_t at = offset + done;
      // Room set aside was taken from the disk when it was set aside.
      std::uint64_t held =
          injected_writes == InjectedWrites::full_disk ? std::max(this->size(), reserved_end_) : 0;
      if (at < held) {
        chunk = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, held - at));
        counted = false;
      } else if (bytes_until_failure == 0) {
        errno = injected_writes == InjectedWrites::failing_device ? EIO : ENOSPC;
        return done;
      } else if (chunk > bytes_until_failure) {
        chunk = static_cast<std::size_t>(bytes_until_failure);
      }
    }
    ssize_t n = ::pwrite(fd_, in + done, chunk, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && for_want_of_room(errno) && give_back_all_room(this)) continue;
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

bool DiskFile::reserve(std::uint64_t end) {
  if (end <= reserved_end_) return true;
  if (cannot_reserve_ || mode_ == Mode::read_only) return false;
  std::uint64_t from = std::max(reserved_end_, size());
  if (room_modelled()) {
    // A disk that fails every write cannot be foreseen; one that is full
    // has no room to set aside.
    if (injected_writes == InjectedWrites::every_write) return true;
    if (end > from) {
      if (end - from > bytes_until_failure) return false;
      bytes_until_failure -= end - from;
    }
    reserved_end_ = end;
    return true;
  }
  std::uint64_t ahead = end + std::clamp(end, least_reserved_ahead, most_reserved_ahead);
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    if (end > limit.rlim_cur) return false;
    ahead = std::min<std::uint64_t>(ahead, limit.rlim_cur);
  }
  if (end <= from) {
    reserved_end_ = end;
    return true;
  }
  // A try that fails may still have taken part of the room: the file then
  // holds it.
  auto set_aside = [this, from](std::uint64_t to) {
    int result;
    if (int injected = std::exchange(set_aside_failure_injected, 0); injected != 0) {
      // As a real one can, the failing try takes part of the room first.
      ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from), static_cast<off_t>((to - from) / 2));
      result = -1;
      errno = injected;
    } else {
      do {
        result = ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from), static_cast<off_t>(to - from));
      } while (result != 0 && errno == EINTR);
    }
    int error = errno;
    hold_room();
    if (result == 0) reserved_end_ = to;
    errno = error;
    return result == 0;
  };
  // A disk without room says no: the write then goes out at once, and asks
  // for the room other files hold back before it reports a full disk.
  if (set_aside(ahead) || (for_want_of_room(errno) && set_aside(end))) return true;
  if (for_want_of_room(errno) || errno == EFBIG) return false;
  // No means to set room aside here, or a disk that refuses it for another
  // reason (a device error, a file that may only be appended to): what
  // waits goes out and the room the file holds is given back, every write
  // goes out when it is made, and the disk is not asked again while the
  // file stays open.
  cannot_reserve_ = true;
  hand_back_room();
  return false;
}

bool DiskFile::truncate(std::uint64_t size, ErrorHandler& errors) {
  note_file_change();
  if (cut(size)) {
    // Cutting a file, even at its own length, drops the room set aside
    // beyond its new end.
    reserved_end_ = 0;
    release_hold();
    return true;
  }
  raise(errors, file_error(write_error_code, "file write error", path_));
  return false;
}

std::uint64_t DiskFile::size() const { return size_of(fd_); }

void DiskFile::let_go_of_room() {
  give_back_room();
  // Room whose cut failed stays with the file: once it is closed, or
  // parked, nothing tries again.
  reserved_end_ = 0;
  release_hold();
}

void DiskFile::close() {
  let_go_of_room();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  cannot_reserve_ = false;
}

void DiskFile::inject_write_failure(std::uint64_t fail_after_bytes, bool growth_only) {
  injected_writes = growth_only ? InjectedWrites::full_disk : InjectedWrites::every_write;
  bytes_until_failure = fail_after_bytes;
}

void DiskFile::inject_device_error(std::uint64_t fail_after_bytes) {
  injected_writes = InjectedWrites::failing_device;
  bytes_until_failure = fail_after_bytes;
}

void DiskFile::clear_injected_failure() {
  injected_writes = InjectedWrites::none;
  cut_failures_injected = 0;
  set_aside_failure_injected = 0;
  bad_spot = {};
}

void DiskFile::inject_read_failure(std::string name, std::uint64_t from_offset, std::uint64_t to_offset) {
  bad_spot = {std::move(name), from_offset, to_offset};
}

void DiskFile::inject_cut_failure(int cuts) { cut_failures_injected = cuts; }

void DiskFile::inject_set_aside_failure(int error) { set_aside_failure_injected = error; }

bool DiskFile::replace(const std::string& from, const std::string& to) {
  if (std::exchange(replace_failure_injected, false)) return false;
  return std::rename(from.c_str(), to.c_str()) == 0;
}

void DiskFile::inject_replace_failure() { replace_failure_injected = true; }

UnfinishedFile::~UnfinishedFile() {
  if (!kept_ && ::unlink(path_.c_str()) == 0) note_file_change();
}

bool writable_or_absent(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return errno == ENOENT;
  return !S_ISDIR(info.st_mode) && has_write_bits(info);
}

}  // namespace vq::worktables
