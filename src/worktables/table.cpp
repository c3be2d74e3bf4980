#include "worktables/table.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

#include <unistd.h>

#include "common/erase.h"
#include "common/text.h"

namespace vq::worktables {
namespace {

constexpr std::size_t read_ahead_bytes = 256 * 1024;
constexpr int size_limit_code = 104;

}  // namespace

// Structures parsed from the files opened lately.  An entry is used again
// only for a file that stands exactly as the last table that had it open
// left it (same file, size and change times), and only while no file has
// been created, emptied or cut through DiskFile since: within the job,
// descriptors change in no other way.
struct Table::StructureCache {
  struct Entry {
    DiskFile::Identity identity;
    std::uint64_t reshapes = 0;
    std::size_t header_length = 0;
    std::shared_ptr<const Structure> structure;
  };
  static constexpr std::size_t size = 8;
  std::array<Entry, size> entries;
  std::size_t next = 0;

  static StructureCache& instance() {
    static StructureCache cache;
    return cache;
  }

  // The entry of the same file (device and inode), whatever its state.
  Entry* find(const DiskFile& file) {
    for (Entry& e : entries)
      if (e.structure && e.identity.device == file.identity().device &&
          e.identity.inode == file.identity().inode)
        return &e;
    return nullptr;
  }

  std::shared_ptr<const Structure> lookup(const DiskFile& file, std::size_t header_length,
                                          std::size_t record_length) {
    Entry* e = find(file);
    if (e == nullptr) return nullptr;
    if (e->identity == file.identity() && e->reshapes == DiskFile::reshapes() &&
        e->header_length == header_length && e->structure->field_at.size() == record_length)
      return e->structure;
    e->structure.reset();
    return nullptr;
  }

  void store(const DiskFile& file, std::size_t header_length, std::shared_ptr<const Structure> structure) {
    Entry* e = find(file);
    if (e == nullptr) {
      e = &entries[next];
      next = (next + 1) % size;
    }
    *e = Entry{file.identity(), DiskFile::reshapes(), header_length, std::move(structure)};
  }

  void forget(const DiskFile& file) {
    if (Entry* e = find(file)) e->structure.reset();
  }
};

bool is_table_file(const std::string& path) {
  DiskFile file;
  if (!file.open(path, DiskFile::Mode::read_only)) return false;
  std::uint8_t fixed[dbf::header_size];
  if (::pread(file.fd(), fixed, sizeof fixed, 0) != static_cast<ssize_t>(sizeof fixed)) return false;
  std::size_t header_length = get_u16(&fixed[dbf::header_length_offset]);
  std::string image(header_length, '\0');
  if (header_length < sizeof fixed ||
      ::pread(file.fd(), image.data(), header_length, 0) != static_cast<ssize_t>(header_length))
    return false;
  HeaderBytes header;
  std::vector<Field> fields;
  return parse_table_image(image, header, fields);
}

std::unique_ptr<Table> Table::open(const std::string& path, ErrorHandler& errors) {
  DiskFile file;
  if (!file.open(path, DiskFile::Mode::read_write) && !file.open(path, DiskFile::Mode::read_only)) {
    raise(errors, io_error(101, "file open error", "file '" + full_path(path) + "'"));
    return nullptr;
  }
  std::unique_ptr<Table> table(new Table(std::move(file), errors));
  Loaded loaded = table->load_structure();
  if (loaded == Loaded::unreadable) return nullptr;
  if (loaded == Loaded::not_a_table) {
    raise(errors, engine_error(1012, "DbUseArea()", "file '" + full_path(path) + "' is not a table",
                               "corruption detected"));
    return nullptr;
  }
  table->set_current(1);
  return table;
}

Table::Table(DiskFile file, ErrorHandler& errors) : file_(std::move(file)), errors_(&errors) {
  file_.set_waiting_writes(this);
  bind_write_count();
}

// The writes of each table file from the tables of this process, by device
// and inode.  A table that finds the count moved by other than its own
// writes knows another table changed the file under it.
void Table::bind_write_count() {
  static std::map<std::pair<std::uint64_t, std::uint64_t>, FileWrites> files;
  file_writes_ = &files[{file_.identity().device, file_.identity().inode}];
  writes_seen_ = file_writes_->count;
}

void Table::note_own_write() {
  if (file_writes_->count != writes_seen_) stale_ = true;
  writes_seen_ = ++file_writes_->count;
}

Table::~Table() {
  if (file_writes_ != nullptr && file_writes_->waiting == this) file_writes_->waiting = nullptr;
}

Table::Loaded Table::load_structure() {
  std::uint8_t fixed[dbf::header_size];
  DiskFile::Read read = file_.read_at(0, fixed, sizeof fixed, *errors_);
  if (read.failed) return Loaded::unreadable;
  if (read.bytes != sizeof fixed) return Loaded::not_a_table;
  std::size_t header_length = get_u16(&fixed[dbf::header_length_offset]);
  std::size_t record_length = get_u16(&fixed[dbf::record_length_offset]);
  StructureCache& cache = StructureCache::instance();
  if (auto cached = cache.lookup(file_, header_length, record_length)) {
    structure_ = std::move(cached);
    std::copy(std::begin(fixed), std::end(fixed), header_.begin());
  } else {
    std::string image(header_length, '\0');
    if (header_length < sizeof fixed) return Loaded::not_a_table;
    read = file_.read_at(0, image.data(), header_length, *errors_);
    if (read.failed) return Loaded::unreadable;
    auto parsed = std::make_shared<Structure>();
    if (read.bytes != header_length || !parse_table_image(image, header_, parsed->fields))
      return Loaded::not_a_table;
    parsed->field_at.assign(record_length, 0);
    for (std::size_t i = 0; i < parsed->fields.size(); ++i) {
      const Field& f = parsed->fields[i];
      std::fill_n(parsed->field_at.begin() + static_cast<std::ptrdiff_t>(f.offset), f.width,
                  static_cast<std::uint16_t>(i));
      if (f.type == 'N')
        parsed->numbers.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint16_t>(f.offset),
                                   static_cast<std::uint8_t>(f.width), static_cast<std::uint8_t>(f.decimals)});
    }
    parsed->zero_row.assign(record_length, ' ');
    std::size_t next = 1;
    parsed->zero_row_exact = true;
    for (const Field& f : parsed->fields) {
      if (f.offset != next || (f.type == 'N' && (f.decimals != 0 || f.width < 1))) parsed->zero_row_exact = false;
      next = f.offset + static_cast<std::size_t>(f.width);
      if (f.type == 'N' && f.width >= 1 && next <= record_length) parsed->zero_row[next - 1] = '0';
    }
    if (next != record_length) parsed->zero_row_exact = false;
    structure_ = std::move(parsed);
    cache.store(file_, header_length, structure_);
  }
  header_length_ = header_length;
  record_length_ = record_length;
  last_found_ = {};
  record_count_ = get_u32(&header_[dbf::count_offset]);
  file_size_ = file_.identity().size;
  counted_on_disk_ = record_count_;
  written_ = false;
  std::uint64_t needed = header_length_ + static_cast<std::uint64_t>(record_count_) * record_length_;
  if (file_size_ < needed) return Loaded::not_a_table;
  buffer_.assign(record_length_, ' ');
  current_in_buffer();
  window_.reset(record_length_, write_window_bytes);
  return Loaded::table;
}

void Table::remember_structure() { StructureCache::instance().store(file_, header_length_, structure_); }

void Table::forget_structure() { StructureCache::instance().forget(file_); }

int Table::find_field(std::string_view name) const {
  // The job asks for the same field by name once a record, mostly.
  if (last_found_.structure == structure_.get() && last_found_.name == name) return last_found_.index;
  std::string wanted = upper(alltrim(name));
  const std::vector<Field>& fields = structure_->fields;
  int index = -1;
  for (std::size_t i = 0; i < fields.size() && index < 0; ++i)
    if (fields[i].name == wanted) index = static_cast<int>(i);
  last_found_ = {structure_.get(), std::string(name), index};
  return index;
}

void Table::count_record_write() {
  // After 255 the count goes on at 2, so it never looks like "nothing pending".
  pending_writes_ = pending_writes_ == 255 ? 2 : static_cast<std::uint8_t>(pending_writes_ + 1);
  written_ = true;
}

void Table::commit_modified() {
  if (!modified_) return;
  count_record_write();
  modified_ = false;
}

void Table::set_current(std::uint32_t record) {
  if (record < 1 || record > record_count_) {
    recno_ = record_count_ + 1;
    buffer_.assign(record_length_, ' ');
    current_in_buffer();
    return;
  }
  recno_ = record;
  loaded_ = false;
}

void Table::fetch() const {
  std::uint32_t record = recno_;
  loaded_ = true;
  if (record < cache_first_ || record >= cache_first_ + cache_records_) {
    // Read ahead only in a pass that goes forward record by record, and
    // only once it has done so twice: a single step to the next record
    // (rewrite one, look at the next, close) reads just that record.
    sequential_fetches_ = record == last_fetched_ + 1 ? sequential_fetches_ + 1 : 0;
    std::uint32_t wanted = sequential_fetches_ >= 2 ? records_per_read() : 1;
    wanted = std::min(wanted, record_count_ - record + 1);
    // A read ahead that fails on its way keeps the records it got whole;
    // the record where it failed is read on its own when it is reached, so
    // that the failure is reported at that record.
    DiskFile::Read read = read_records(record, wanted, read_cache_, wanted == 1);
    if (read.failed && wanted > 1) {
      wanted = static_cast<std::uint32_t>(read.bytes / record_length_);
      if (wanted == 0) {
        wanted = 1;
        read_records(record, wanted, read_cache_);
      }
    }
    window_.overlay(record, wanted, read_cache_.data());
    cache_first_ = record;
    cache_records_ = wanted;
  }
  last_fetched_ = record;
  current_ = read_cache_.data() + static_cast<std::size_t>(record - cache_first_) * record_length_;
}

std::uint32_t Table::records_per_read() const {
  return static_cast<std::uint32_t>(std::max<std::size_t>(1, read_ahead_bytes / record_length_));
}

template <class Visit>
bool Table::for_each_block(Visit visit, bool report) const {
  std::uint32_t per_read = records_per_read();
  std::string block;
  for (std::uint32_t first = 1; first <= record_count_; first += per_read) {
    std::uint32_t n = std::min(per_read, record_count_ - first + 1);
    DiskFile::Read read = read_records(first, n, block, report);
    if (!visit(first, n, block, read)) return false;
  }
  return true;
}

DiskFile::Read Table::read_records(std::uint32_t first, std::uint32_t count, std::string& bytes,
                                   bool report) const {
  // The same file open in another area reads what that one has written.
  drain_others_waiting();
  bytes.resize(static_cast<std::size_t>(count) * record_length_);
  std::uint64_t offset = record_offset(first);
  DiskFile::Read read = report ? file_.read_at(offset, bytes.data(), bytes.size(), *errors_)
                               : file_.read_some(offset, bytes.data(), bytes.size());
  // A record the file lacks (its write failed and was ignored) reads blank,
  // and so does one that a failed read got only part of.
  std::size_t kept = read.failed ? read.bytes / record_length_ * record_length_ : read.bytes;
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(kept), bytes.end(), ' ');
  return read;
}

bool Table::deleted() const {
  if (eof()) return false;
  ensure_loaded();
  return current_[0] == dbf::deleted_flag;
}

std::string_view Table::record_bytes() const {
  ensure_loaded();
  return std::string_view(current_, record_length_);
}

void Table::go_to(std::uint32_t record) {
  commit_modified();
  if (index_ != nullptr) {
    const auto& order = index_->order();
    auto it = std::find(order.begin(), order.end(), record);
    order_position_ = static_cast<std::size_t>(it - order.begin());
  }
  if (record == recno_ && record >= 1 && record <= record_count_) return;
  move_to(record);
}

void Table::move_to(std::uint32_t record) {
  flush_buffer();
  // A pass that turns back ends a run of writes: what waits goes out, so
  // that a table written and then gone over again holds its records.
  if (record < recno_) drain_window();
  set_current(record);
}

void Table::go_to_order_position(std::size_t position) {
  const auto& order = index_->order();
  order_position_ = std::min(position, order.size());
  std::uint32_t record = order_position_ < order.size() ? order[order_position_] : record_count_ + 1;
  if (record == recno_ && record <= record_count_) return;
  move_to(record);
}

void Table::go_top() {
  commit_modified();
  if (index_ != nullptr) return go_to_order_position(0);
  if (recno_ == 1 && record_count_ >= 1) return;
  move_to(1);
}

void Table::go_bottom() {
  commit_modified();
  if (index_ != nullptr)
    return go_to_order_position(index_->order().empty() ? 0 : index_->order().size() - 1);
  if (recno_ == record_count_ && record_count_ >= 1) return;
  move_to(record_count_ >= 1 ? record_count_ : 1);
}

void Table::skip(std::int64_t records) {
  commit_modified();
  if (index_ != nullptr) {
    std::int64_t target = static_cast<std::int64_t>(order_position_) + records;
    return go_to_order_position(static_cast<std::size_t>(std::max<std::int64_t>(0, target)));
  }
  std::int64_t target = static_cast<std::int64_t>(recno_) + records;
  if (target < 1) target = 1;
  if (target > static_cast<std::int64_t>(record_count_)) target = record_count_ + 1;
  if (target == recno_ && !eof()) return;
  move_to(static_cast<std::uint32_t>(target));
}

bool Table::append_blank() {
  commit_modified();
  // When the record before cannot be written (a full disk), the append is
  // the operation that failed: it adds nothing, so that an import or a copy
  // stops at the first record the disk refuses instead of failing on each.
  if (!flush_buffer() || !room_for_another_record()) return false;
  ++record_count_;
  recno_ = record_count_;
  buffer_.assign(record_length_, ' ');
  current_in_buffer();
  if (index_ != nullptr) order_position_ = index_->order().size();
  count_record_write();
  unflushed_ = true;
  return true;
}

bool Table::room_for_another_record() {
  std::uint64_t end = record_offset(record_count_ + 1) + record_length_;
  if (end <= dbf::max_file_size) return true;
  RunError error;
  error.code = size_limit_code;
  error.text = "Limit of 2GB reached, try SET LARGEFILE ON";
  raise(*errors_, error);
  return false;
}

void Table::append_copies(Table& source) {
  source.go_top();
  if (index_ == nullptr && source.index_ == nullptr && field_count() > 0 && structure_->zero_row_exact &&
      same_layout(source) && !append_copies_in_blocks(source))
    return;
  for (; !source.eof(); source.skip()) {
    if (!append_blank()) break;
    copy_values_from(source);
    if (source.deleted()) mark_deleted();
  }
}

bool Table::append_copies_in_blocks(Table& source) {
  // The source's waiting writes reach its file first: its records are read
  // from there a block at a time.
  source.commit_modified();
  source.flush_buffer();
  source.drain_window();
  // Where a read fails, the records from there are copied one by one, and
  // a read that fails is reported at its record: the blocks are read
  // without a word.
  std::uint32_t unread = 0;
  source.for_each_block([&](std::uint32_t first, std::uint32_t n, std::string& block, DiskFile::Read read) {
    if (read.failed) n = static_cast<std::uint32_t>(read.bytes / record_length_);
    for (std::uint32_t r = 0; r < n; ++r) {
      char* record = block.data() + static_cast<std::size_t>(r) * record_length_;
      bool deleted = record[0] == dbf::deleted_flag;
      std::size_t i = 1;
      if (next_uncommon_cell(record, i) >= 0) {
        // A cell to write again: this record takes the way of one by one.
        source.set_current(first + r);
        if (!append_blank()) return false;
        copy_values_from(source);
        if (deleted) mark_deleted();
        continue;
      }
      // As append_blank, the copy and a deletion mark would leave it: the
      // record before written, this one appended, then written whole once
      // more (counted now rather than when the table moves off it).
      commit_modified();
      if (!flush_buffer() || !room_for_another_record()) return false;
      ++record_count_;
      recno_ = record_count_;
      count_record_write();
      count_record_write();
      record[0] = deleted ? dbf::deleted_flag : ' ';
      current_in_buffer();
      // The current record's bytes are kept where a failed write needs them
      // and at the end of each block.
      if (write_failed_ || r + 1 == n) std::memcpy(buffer_.data(), record, record_length_);
      if (!write_record(recno_, record)) return false;
    }
    if (read.failed) unread = first + n;
    return !read.failed;
  }, false);
  source.set_current(unread != 0 ? unread : source.record_count_ + 1);
  return unread != 0;
}


void Table::mark_deleted() {
  if (eof()) return;
  writable()[0] = dbf::deleted_flag;
  modified_ = false;
  count_record_write();
  unflushed_ = true;
}

std::string Table::column_bytes(std::size_t index) {
  commit_modified();
  flush_buffer();
  drain_window();
  const Field& f = field(index);
  auto width = static_cast<std::size_t>(f.width);
  std::string column;
  column.reserve(width * record_count_);
  for_each_block([&](std::uint32_t, std::uint32_t n, const std::string& block, DiskFile::Read) {
    for (std::uint32_t r = 0; r < n; ++r) column.append(block, r * record_length_ + f.offset, width);
    return true;
  });
  return column;
}

void Table::pack() {
  commit_modified();
  flush_buffer();
  drain();
  if (record_count_ == 0) return;

  // The new file keeps the descriptors exactly as the old one holds them.
  std::string image(header_length_, '\0');
  if (file_.read_at(0, image.data(), header_length_, *errors_).bytes != header_length_) return;
  HeaderBytes fresh{};
  fresh[0] = dbf::version;
  stamp_date(fresh, today());
  put_u16(&fresh[dbf::header_length_offset], static_cast<std::uint16_t>(header_length_));
  put_u16(&fresh[dbf::record_length_offset], static_cast<std::uint16_t>(record_length_));
  fresh[dbf::write_counter_offset] = 1;

  // A table whose records cannot all be read is left as it stands.
  std::optional<bool> in_place = holds_every_record_none_deleted();
  if (!in_place) return;
  if (*in_place) {
    // The packed file would be this one with a fresh header and nothing
    // after its records: it is made so where it stands.
    put_u32(&fresh[dbf::count_offset], record_count_);
    std::uint64_t exact = record_offset(record_count_ + 1);
    if (!write_now(0, fresh.data(), fresh.size())) return;
    if (file_.size() > exact && !file_.truncate(exact, *errors_)) return;
    note_file_change();
    file_.look_again();
  } else if (!pack_into_new_file(image, fresh)) {
    return;
  }
  load_structure();
  bind_write_count();
  pending_writes_ = 0;
  modified_ = unflushed_ = false;
  write_failed_ = false;
  wrote_ = false;
  cache_records_ = 0;
  loaded_ = false;
  if (index_ != nullptr) index_->rebuild(*this);
  go_top();
}

std::optional<bool> Table::holds_every_record_none_deleted() {
  if (file_.size() < record_offset(record_count_ + 1)) return false;
  bool read_failed = false;
  bool holds = for_each_block([&](std::uint32_t, std::uint32_t n, const std::string& block, DiskFile::Read read) {
    read_failed = read.failed;
    if (read.bytes != block.size()) return false;
    for (std::uint32_t r = 0; r < n; ++r)
      if (block[static_cast<std::size_t>(r) * record_length_] == dbf::deleted_flag) return false;
    return true;
  });
  if (read_failed) return std::nullopt;
  return holds;
}

bool Table::pack_into_new_file(std::string& image, HeaderBytes& fresh) {
  std::string packed_path = path() + ".pack";
  DiskFile packed;
  if (!packed.open(packed_path, DiskFile::Mode::create_new)) {
    raise(*errors_, io_error(101, "file open error", "file '" + full_path(packed_path) + "'"));
    return false;
  }
  UnfinishedFile unfinished(packed_path);
  std::uint32_t kept = 0;
  std::uint64_t out_offset = header_length_;
  std::string out;
  bool ok = for_each_block([&](std::uint32_t, std::uint32_t n, const std::string& block, DiskFile::Read read) {
    if (read.failed) return false;
    out.clear();
    for (std::uint32_t r = 0; r < n; ++r) {
      const char* record = block.data() + static_cast<std::size_t>(r) * record_length_;
      if (record[0] == dbf::deleted_flag) continue;
      out.append(record, record_length_);
      ++kept;
    }
    bool written = packed.write_at(out_offset, out.data(), out.size(), *errors_);
    out_offset += out.size();
    return written;
  });
  put_u32(&fresh[dbf::count_offset], kept);
  std::memcpy(image.data(), fresh.data(), fresh.size());
  ok = ok && packed.write_at(0, image.data(), header_length_, *errors_);
  packed.close();
  if (!ok) return false;
  std::string original = path();
  file_.close();
  bool replaced = DiskFile::replace(packed_path, original);
  if (replaced) unfinished.keep();
  note_file_change();
  if (!file_.open(original, DiskFile::Mode::read_write)) {
    raise(*errors_, io_error(101, "file open error", "file '" + full_path(original) + "'"));
    return false;
  }
  if (!replaced) {
    // The table is left as it was, its deleted records in it, and says so.
    raise(*errors_, io_error(103, "file write error", "file '" + full_path(original) + "'"));
    return false;
  }
  return true;
}

void Table::attach_index(std::unique_ptr<OpenIndex> index) {
  index_ = std::move(index);
  order_position_ = 0;
}

void Table::clear_indexes() {
  commit_modified();
  flush_buffer();
  write_header_if_pending();
  if (index_ != nullptr) {
    index_->close(write_counter());
    index_.reset();
  }
}

}  // namespace vq::worktables
