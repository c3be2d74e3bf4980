// The write-behind buffer of one open table.
//
// What waits: record writes (appends, rewrites, deletion marks) of records
// next to one another, as one run of whole records from first() on; a
// record written again while it waits is overwritten in place.  For each
// record it also keeps the table's count of record writes as it stood just
// after that record's write, so that a failure can put the count back to
// where one-by-one writes would have left it.
//
// When it goes out: the table writes it in one go when it is full, when a
// record write lands neither inside nor right after it, and before anything
// that must see the file as the writes leave it: a header write, a close, a
// pack, a whole-column read, a fresh open of any table, the end of a span of
// kept tables.  Reads of the table itself see what waits (overlay); another
// table open on the same file has it go out before it reads records of the
// file or lets writes of its own wait.
//
// What a failure does: see Table::drain_window, which writes it.  The
// records from the first one the disk did not take wholly are written again
// one at a time, each through the one-record path that reports a failure at
// that record; what comes after a refused record at the end of the file is
// dropped, as the appends after it would have been refused one by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vq::worktables {

class WriteBehind {
 public:
  // Records of record_length bytes; it counts as full from capacity bytes.
  void reset(std::size_t record_length, std::size_t capacity);

  bool empty() const { return count_ == 0; }
  bool full() const { return bytes_.size() >= capacity_; }
  std::uint32_t first() const { return first_; }
  // One past the last record that waits.
  std::uint32_t end() const { return first_ + count_; }
  // Whether a write of that record can wait here beside what waits already.
  bool takes(std::uint32_t record) const { return empty() || (record >= first_ && record <= end()); }

  // The record's bytes wait (takes(record) must hold); pending_after is the
  // table's count of record writes after this write.
  void put(std::uint32_t record, const char* bytes, std::uint8_t pending_after);
  const char* bytes() const { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }
  const char* record(std::uint32_t record) const {
    return bytes_.data() + static_cast<std::size_t>(record - first_) * record_length_;
  }
  std::uint8_t pending_after(std::uint32_t record) const { return pending_after_[record - first_]; }

  // Copies what waits of records from..from+count-1 over out, which holds
  // those records as the file has them.
  void overlay(std::uint32_t from, std::uint32_t count, char* out) const;
  // Nothing waits any more (the room is kept).
  void clear();

 private:
  std::size_t record_length_ = 1;
  std::size_t capacity_ = 0;
  std::uint32_t first_ = 0;
  std::uint32_t count_ = 0;
  std::string bytes_;
  std::vector<std::uint8_t> pending_after_;
};

}  // namespace vq::worktables
