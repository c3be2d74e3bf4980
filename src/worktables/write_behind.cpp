// How a table's writes reach its file: record writes wait in the
// write-behind buffer (see write_behind.h) and go out in large writes; the
// header write waits only while header writes are deferred.
//
// The reason records were once written one system call at a time still
// holds: should the disk fill up, every record before the failing one is in
// the file, the failure is reported at the record that failed, and Abort and
// Ignore mean what they meant then.  So when a large write fails or comes
// back short, its records are written again one at a time from the first
// the disk did not take, through the one-record path that reports the
// failure (drain_window).  After a failure the table writes every record at
// once, as before, so that the next write tells whether the disk takes bytes
// again.
//
// A full disk must show at the write that meets it, and at no other: a
// record that makes the file longer waits only in room the disk has set
// aside for it (DiskFile::reserve), which no other file can take, and room
// set aside is given back before any write reports the disk full.  Where
// waiting cannot be made safe so (a table open only for reading, a file
// system that cannot set room aside) or is not worth it (a file below
// 64 KiB), each record write goes out when it is made.
#include "worktables/write_behind.h"

#include <algorithm>
#include <cstring>

#include "worktables/table.h"

namespace vq::worktables {
namespace {

bool writes_at_once = false;
// A table file smaller than this grows a record at a time: setting room
// aside and giving it back would cost it more than the writes it saves.
constexpr std::uint64_t grows_at_once_below = 64u << 10;

}  // namespace

void Table::write_at_once(bool on) { writes_at_once = on; }

bool Table::writing_at_once() { return writes_at_once; }

void WriteBehind::reset(std::size_t record_length, std::size_t capacity) {
  record_length_ = std::max<std::size_t>(1, record_length);
  capacity_ = capacity;
  clear();
}

void WriteBehind::put(std::uint32_t record, const char* bytes, std::uint8_t pending_after) {
  if (empty()) first_ = record;
  if (record == end()) {
    bytes_.append(bytes, record_length_);
    pending_after_.push_back(pending_after);
    ++count_;
    return;
  }
  std::memcpy(bytes_.data() + static_cast<std::size_t>(record - first_) * record_length_, bytes, record_length_);
  pending_after_[record - first_] = pending_after;
}

void WriteBehind::overlay(std::uint32_t from, std::uint32_t count, char* out) const {
  std::uint32_t start = std::max(from, first_);
  std::uint32_t stop = std::min(from + count, end());
  if (empty() || start >= stop) return;
  std::memcpy(out + static_cast<std::size_t>(start - from) * record_length_, record(start),
              static_cast<std::size_t>(stop - start) * record_length_);
}

void WriteBehind::clear() {
  bytes_.clear();
  pending_after_.clear();
  count_ = 0;
}

bool Table::write_now(std::uint64_t offset, const void* data, std::size_t size) {
  wrote_ = true;
  note_own_write();
  // Counted as failed until it is known to have gone through: an Abort on
  // the failure unwinds from inside the write.
  bool failed_before = write_failed_;
  write_failed_ = true;
  if (!file_.write_at(offset, data, size, *errors_)) return false;
  write_failed_ = failed_before;
  file_size_ = std::max(file_size_, offset + size);
  return true;
}

bool Table::write_record(std::uint32_t record, const char* bytes) {
  // A record that makes the file longer waits only once the disk has set
  // room aside for it; where it has none, the record is written on its own,
  // so that the failure is reported at the write that made it and Abort or
  // Ignore act at the same moment as with one write at a time.
  // A table open only for reading has each write refused when it is made.
  std::uint64_t end = record_offset(record) + record_length_;
  bool grows = end > file_size_;
  bool alone = writes_at_once || write_failed_ || !file_.writable() ||
               (grows && (end < grows_at_once_below || !file_.reserve(end)));
  if (alone || !window_.takes(record)) {
    bool drained = drain_window();
    // Failures of what waited were reported at their records; this write
    // is still tried on its own, as one at a time it would have been,
    // unless a refused append cut the table short before it.
    if (!drained && record > record_count_) return false;
    if (alone || !drained) {
      drain_others_waiting();
      return write_now(record_offset(record), bytes, record_length_);
    }
  }
  // Writes of one file wait in one table at a time, so that they reach it
  // in the order they were made, whichever table made them.
  if (window_.empty()) {
    drain_others_waiting();
    file_writes_->waiting = this;
  }
  window_.put(record, bytes, pending_writes_);
  file_size_ = std::max(file_size_, end);
  return window_.full() ? drain_window() : true;
}

void Table::drain_others_waiting() const {
  if (file_writes_->waiting != nullptr && file_writes_->waiting != this) (file_writes_->waiting)->drain_window();
}

std::size_t Table::write_window_whole() {
  std::size_t landed = file_.write_some(record_offset(window_.first()), window_.bytes(), window_.size());
  wrote_ = true;
  note_own_write();
  if (landed == window_.size()) {
    if (file_writes_->waiting == this) file_writes_->waiting = nullptr;
    window_.clear();
  }
  return landed;
}

bool Table::write_out_quietly() {
  if (window_.empty()) return true;
  if (draining_) return false;
  std::size_t size = window_.size();
  return write_window_whole() == size;
}

bool Table::drain_window() {
  if (window_.empty()) return true;
  // While its records go out one by one, a failure's dialogue may write a
  // report, which may ask for room back: this buffer is not to be touched.
  struct Draining {
    bool& flag;
    explicit Draining(bool& f) : flag(f) { flag = true; }
    ~Draining() { flag = false; }
  } draining(draining_);
  std::size_t size = window_.size();
  std::size_t landed = write_window_whole();
  if (landed == size) return true;
  file_writes_->waiting = nullptr;
  // The disk took less: from the first record it did not take wholly, one
  // record at a time, each failure reported at its record.
  std::uint64_t on_disk = file_.size();
  bool ok = true;
  for (std::uint32_t r = window_.first() + static_cast<std::uint32_t>(landed / record_length_); r < window_.end(); ++r) {
    std::uint64_t end = record_offset(r) + record_length_;
    bool grows = end > on_disk;
    bool written = false;
    try {
      written = write_now(record_offset(r), window_.record(r), record_length_);
    } catch (const JobEnd&) {
      if (grows) refuse_from(r);
      window_.clear();
      throw;
    }
    if (written) {
      on_disk = std::max(on_disk, end);
      continue;
    }
    ok = false;
    if (grows) {
      refuse_from(r);
      break;
    }
  }
  window_.clear();
  return ok;
}

void Table::refuse_from(std::uint32_t record) {
  // One by one, the write of this record would have failed as the table
  // moved off it, the append that moved refused, and nothing after it
  // written: the table stands where it would then have stood.
  record_count_ = std::min(record_count_, record);
  pending_writes_ = window_.pending_after(record);
  recno_ = record;
  std::memcpy(buffer_.data(), window_.record(record), record_length_);
  current_in_buffer();
  modified_ = unflushed_ = false;
  cache_records_ = 0;
}

bool Table::drain() {
  bool ok = drain_window();
  if (header_dirty_) {
    header_dirty_ = false;
    put_u32(&header_[dbf::count_offset], whole_records_held(get_u32(&header_[dbf::count_offset])));
    // Part of a failed header write may have reached the disk: its count is
    // then whatever the file now says, also when the user aborts on it.
    auto count_on_disk = [this] {
      std::uint8_t count[4];
      if (file_.read_some(dbf::count_offset, count, sizeof count).bytes == sizeof count)
        counted_on_disk_ = get_u32(count);
    };
    bool written = false;
    try {
      written = write_now(0, header_.data(), header_.size());
    } catch (const JobEnd&) {
      count_on_disk();
      throw;
    }
    if (written) {
      counted_on_disk_ = get_u32(&header_[dbf::count_offset]);
    } else {
      count_on_disk();
      ok = false;
    }
  }
  return ok;
}

std::uint32_t Table::whole_records_held(std::uint32_t count) const {
  // The header never counts a record whose write failed at the end of the
  // file (a full disk): it counts the whole records the file holds.
  std::uint64_t size = file_size();
  std::uint64_t held = size > header_length_ ? (size - header_length_) / record_length_ : 0;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(count, held));
}

void Table::defer_header_writes(bool defer) {
  // A table open only for reading has its header write refused when it is
  // made, as its record writes are.
  defer_headers_ = defer && !writes_at_once && file_.writable();
  if (!defer) drain();
}

std::uint64_t Table::file_size() const {
  // The size is tracked as we write; only a failed write leaves it unknown.
  return write_failed_ ? file_.size() : file_size_;
}

bool Table::flush_buffer() {
  if (!unflushed_) return true;
  unflushed_ = false;
  if (!write_record(recno_, buffer_.data())) return false;
  if (recno_ >= cache_first_ && recno_ < cache_first_ + cache_records_)
    std::memcpy(read_cache_.data() + (recno_ - cache_first_) * record_length_, buffer_.data(),
                record_length_);
  return true;
}

void Table::write_header_if_pending() {
  if (pending_writes_ == 0) return;
  unsigned p = pending_writes_;
  unsigned c = (header_[dbf::write_counter_offset] + p) % 256;
  if (c <= p) c = (c + 2) % 256;
  header_[dbf::write_counter_offset] = static_cast<std::uint8_t>(c);
  stamp_date(header_, today());
  pending_writes_ = 0;
  put_u32(&header_[dbf::count_offset], record_count_);
  header_dirty_ = true;
  if (!defer_headers_) drain();
}

void Table::settle_length() {
  // A table that was only read is left exactly as it was, and a header
  // still to be written will count what the file holds.
  if (!written_ || header_dirty_) return;
  std::uint64_t agreed = header_length_ + static_cast<std::uint64_t>(counted_on_disk_) * record_length_;
  if (file_size() <= agreed) return;
  note_own_write();
  if (file_.truncate(agreed, *errors_)) file_size_ = agreed;
}

}  // namespace vq::worktables
