// The one narrow door through which the table layer touches the disk.
//
// Every read and write of a table or index file goes through DiskFile, so
// that a failure (a full disk, a size limit, a vanished file) is reported in
// one place, as an I/O run-time error naming the file, and so that tests can
// make writes fail on purpose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/run_error.h"

namespace vq::worktables {

class DiskFile {
 public:
  enum class Mode { read_only, read_write, create_new };

  DiskFile() = default;
  DiskFile(const DiskFile&) = delete;
  DiskFile& operator=(const DiskFile&) = delete;
  DiskFile(DiskFile&& other) noexcept;
  DiskFile& operator=(DiskFile&& other) noexcept;
  ~DiskFile();

  // Opens (or, with create_new, creates or empties) the file.  Reports
  // nothing: returns false and leaves errno set when it cannot.
  bool open(const std::string& path, Mode mode);
  bool is_open() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  int fd() const { return fd_; }
  bool writable() const { return mode_ != Mode::read_only; }

  // What a read got: the bytes read (fewer than asked at the end of the
  // file, or where a read failed), and whether it failed.
  struct Read {
    std::size_t bytes = 0;
    bool failed = false;
  };
  // Reads up to size bytes at offset.  Reports nothing.
  Read read_some(std::uint64_t offset, void* data, std::size_t size) const;
  // As read_some; a failing read raises I/O error "file read error".
  Read read_at(std::uint64_t offset, void* data, std::size_t size, ErrorHandler& errors) const;
  // Writes all bytes at offset; a failing or short write raises I/O error
  // "file write error".  Returns false when it failed and the user ignored it.
  bool write_at(std::uint64_t offset, const void* data, std::size_t size, ErrorHandler& errors);
  // Writes as much of the bytes at offset as the disk takes and returns how
  // many it took (all of them, or fewer when a write failed or came back
  // short).  Reports nothing: the caller decides what a shortfall means.
  std::size_t write_some(std::uint64_t offset, const void* data, std::size_t size);
  bool truncate(std::uint64_t size, ErrorHandler& errors);
  std::uint64_t size() const;
  // Sets room aside on the disk for the file to grow to end bytes, so that
  // writes that wait in memory cannot later fail for want of space.  False
  // when it could not: the disk, or the limit on a file's size, has no room
  // for them, the file is open only for reading, or its file system has no
  // means to set room aside; such writes must then go out at once (and a
  // write that finds the disk full asks for room back, see
  // give_back_all_room).
  bool reserve(std::uint64_t end);
  // Gives back what the file holds beyond its end (it is cut at its own
  // length); true when it held room and the cut succeeded, and the file was
  // then looked at again.  A file whose cut failed keeps its room, and its
  // place on the list of files that hold some, until a cut succeeds or the
  // file is closed.
  bool give_back_room();
  // What holds writes that wait to go into the room the file set aside.
  // Before that room is given back, they are written, without a word on
  // failure: false leaves them waiting, and the room with them.
  class WaitingWrites {
   public:
    virtual bool write_out_quietly() = 0;

   protected:
    ~WaitingWrites() = default;
  };
  void set_waiting_writes(WaitingWrites* waiting) { waiting_ = waiting; }
  // A write that finds the disk full asks here first: every open file that
  // holds room beyond its end (a closed one holds none), other than busy,
  // writes what waits in that room and gives the rest back.  Room set aside
  // ahead is never the reason a write fails.  True when any was given back.
  static bool give_back_all_room(const DiskFile* busy);
  // Which file it is and how it stood when last looked at: at the open, or
  // at the last look_again().  Two identities that are equal mean the file
  // was not changed in between (the change times count in nanoseconds).
  struct Identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    bool operator==(const Identity&) const = default;
  };
  const Identity& identity() const { return identity_; }
  void look_again();
  // How many times a file was created, emptied or cut through DiskFile in
  // this process.  A table's descriptors change only then, so a parsed
  // structure stays good for as long as this count does not move.
  static std::uint64_t reshapes();

  // Closes the file but keeps the descriptor for a while: opening the same
  // name again in the same mode takes it back when the name still leads to
  // the same file and its permission bits still allow the mode.  The job
  // opens and closes some tables once per title; this spares it most of the
  // system calls of that.  Room the file held beyond its end is given back
  // first.
  void park();
  void close();

  // Gives the file at from the name to, in place of the file there.  Reports
  // nothing: false when it could not.
  static bool replace(const std::string& from, const std::string& to);

  // Tests only: the next replace() fails.
  static void inject_replace_failure();
  // Tests only: the next writes fail as if the disk were full, once
  // fail_after_bytes more bytes have been written.  With growth_only, only
  // bytes that make a file longer count and fail, as on a real full disk,
  // where the bytes a file already holds can still be rewritten.  Room set
  // aside is then taken from what the injected disk has left.
  static void inject_write_failure(std::uint64_t fail_after_bytes, bool growth_only = false);
  // Tests only: every write fails with EIO once fail_after_bytes more bytes
  // have been written, as on a failing device, also where it goes into room
  // set aside; room is set aside and given back on the real disk.
  static void inject_device_error(std::uint64_t fail_after_bytes);
  // Tests only: reads of the file of that name (its last path component)
  // fail with EIO where they reach from from_offset up to to_offset, as on
  // a disk with a bad spot there; the bytes before it are read.  Until
  // cleared.
  static void inject_read_failure(std::string name, std::uint64_t from_offset,
                                  std::uint64_t to_offset = UINT64_MAX);
  // Tests only: the next cuts of files (giving back room, truncate()) fail.
  static void inject_cut_failure(int cuts = 1);
  // Tests only: the next setting-aside of room takes part of the room, then
  // fails with that errno.
  static void inject_set_aside_failure(int error);
  // Ends every injected failure.
  static void clear_injected_failure();

 private:
  bool take_parked(const std::string& path, Mode mode);
  // ftruncate, or the injected failure of it.
  bool cut(std::uint64_t size);
  // Writes what waits in the room the file holds, then gives the room back
  // (see WaitingWrites): true when room was given back.
  bool hand_back_room();
  // Gives back the room the file holds, and forgets it even when the cut
  // failed: for a file being closed or parked.
  void let_go_of_room();
  // Whether the file may hold room beyond its end (see holding_room).
  void hold_room();
  void release_hold();

  int fd_ = -1;
  // Up to where writes may wait in room set aside (0: nowhere).
  std::uint64_t reserved_end_ = 0;
  // The file may hold room beyond its end: it is on the list of such files.
  bool holds_room_ = false;
  // This file system cannot set room aside: no write waits.
  bool cannot_reserve_ = false;
  WaitingWrites* waiting_ = nullptr;
  Mode mode_ = Mode::read_only;
  std::string path_;
  Identity identity_;
};

// A file being written that is no use unless the writing finishes (a new
// table's first bytes, a packed copy): it is removed again when the guard
// goes without keep(), also when an Abort unwinds through the writing.
class UnfinishedFile {
 public:
  explicit UnfinishedFile(std::string path) : path_(std::move(path)) {}
  ~UnfinishedFile();
  UnfinishedFile(const UnfinishedFile&) = delete;
  UnfinishedFile& operator=(const UnfinishedFile&) = delete;
  void keep() { kept_ = true; }

 private:
  std::string path_;
  bool kept_ = false;
};

// Whether a file may be replaced: false for a directory and for a file
// without write permission bits (which we honour even when running as root).
bool writable_or_absent(const std::string& path);


}  // namespace vq::worktables
