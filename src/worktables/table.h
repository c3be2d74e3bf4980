// One open work table: a DBF file, its header image, one record buffer and
// the count of record writes since the header was last written.
//
// The header's byte 31 records how many record writes happened between header
// writes, so which writes count is exact: an append, the write of a modified
// record when the table moves off it or closes, and every deletion mark.  The
// disk need not see each of those: a modified record stays in the buffer while
// it stays current and reaches the file once, when the table moves to another
// record, packs or closes.  Whenever the table is closed, the file holds
// exactly the bytes the literal sequence of writes would have left.
//
// Header writes happen only when the table closes, when its index list is
// cleared, and (through the pack) when the file is replaced.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/number.h"
#include "common/run_error.h"
#include "worktables/dbf_layout.h"
#include "worktables/disk_file.h"

namespace vq::worktables {

class Table;

// An index file open for a table: the controlling order of its records.
class OpenIndex {
 public:
  virtual ~OpenIndex() = default;
  // Record numbers in key order.
  virtual const std::vector<std::uint32_t>& order() const = 0;
  // Builds the index again over the table as it now is (after a pack).
  virtual void rebuild(Table& table) = 0;
  // Closes the index file; the table's write counter is recorded in it.
  virtual void close(std::uint8_t table_write_counter) = 0;
};

// Whether the file holds a well-formed table header.  Reports nothing.
bool is_table_file(const std::string& path);

class Table {
 public:
  // Opens an existing table file.  Raises an I/O error when it cannot be
  // opened and a run-time error when it is no table; returns null then.
  static std::unique_ptr<Table> open(const std::string& path, ErrorHandler& errors);
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  const std::string& path() const { return file_.path(); }

  std::size_t field_count() const { return fields_.size(); }
  const Field& field(std::size_t index) const { return fields_[index]; }
  // The field of that name: blanks around it and letter case do not matter.
  // -1 when there is none.
  int find_field(std::string_view name) const;
  std::size_t record_length() const { return record_length_; }
  std::size_t header_length() const { return header_length_; }

  std::uint32_t record_count() const { return record_count_; }
  std::uint32_t recno() const { return recno_; }
  bool eof() const { return recno_ > record_count_; }
  bool deleted() const { return !eof() && buffer_[0] == dbf::deleted_flag; }
  std::uint8_t write_counter() const { return header_[dbf::write_counter_offset]; }

  // Moves: a modified record is written first.  Beyond the last record (or to
  // a number outside 1..count) the table is at end of file, where every field
  // reads blank.  While an index controls the table, top, bottom and skip
  // follow the key order.
  void go_to(std::uint32_t record);
  void go_top();
  void go_bottom();
  void skip(std::int64_t records = 1);

  // The field's bytes at its full width (blank at end of file).
  std::string_view field_bytes(std::size_t index) const;
  // A numeric field's value with the field's width and decimals.
  Number field_value(std::size_t index) const;
  double field_number(std::size_t index) const;
  // The whole current record, deletion flag first.
  std::string_view record_bytes() const { return buffer_; }

  // Appends a blank record and makes it current.  Raises error 104 and adds
  // nothing when the file would pass 2 GB; returns false then, and also when
  // the modified record before it could not be written.
  bool append_blank();
  // Puts a value into a field of the current record (nothing at end of file).
  // Character values longer than the field are cut, silently when only blanks
  // are lost, else after the character-overflow error; numbers are rounded to
  // the field's decimals, and a number too wide raises the numeric-overflow
  // error and leaves the field blank.
  void replace_text(std::size_t index, std::string_view value);
  void replace_number(std::size_t index, double value);
  // Puts every field value of the other table's current record into this
  // one's, field by field; both tables have the same fields.
  void copy_values_from(const Table& source);
  // Marks the current record deleted and writes it.
  void mark_deleted();
  // Removes the records marked deleted: a fresh file (write counter 1) with
  // the kept records in their order; open indexes are rebuilt.
  void pack();

  // Every record's bytes of one field, back to back, in record order.
  std::string column_bytes(std::size_t index);

  void attach_index(std::unique_ptr<OpenIndex> index);
  bool has_index() const { return index_ != nullptr; }
  // Writes a modified record, then the header when writes are pending, then
  // closes the index.
  void clear_indexes();
  // Writes a modified record and, when anything was written since the last
  // header write, the header.  The table cannot be used afterwards.
  void close();

 private:
  Table(DiskFile file, ErrorHandler& errors);
  bool load_structure();
  void count_record_write();
  void commit_modified();
  // False when the write failed (and the user went on).
  bool flush_buffer();
  void load(std::uint32_t record);
  void write_header_if_pending();
  // Cuts the file to the records that the header on disk counts.
  void settle_length();
  std::uint64_t record_offset(std::uint32_t record) const {
    return header_length_ + static_cast<std::uint64_t>(record - 1) * record_length_;
  }
  void go_to_order_position(std::size_t position);

  DiskFile file_;
  ErrorHandler& errors_;
  HeaderBytes header_{};
  std::vector<Field> fields_;
  std::size_t header_length_ = 0;
  std::size_t record_length_ = 0;
  std::uint32_t record_count_ = 0;
  std::uint32_t recno_ = 1;
  std::string buffer_;
  // Logical: the buffer holds changes whose record write is still to come.
  bool modified_ = false;
  // Physical: the buffer holds bytes the file does not have yet.
  bool unflushed_ = false;
  std::uint8_t pending_writes_ = 0;
  // The record count that the header in the file holds.
  std::uint32_t counted_on_disk_ = 0;
  // A record was written since the table was opened (or packed).
  bool written_ = false;

  // Read-ahead for sequential passes.
  std::string read_cache_;
  std::uint32_t cache_first_ = 0;
  std::uint32_t cache_records_ = 0;

  std::unique_ptr<OpenIndex> index_;
  std::size_t order_position_ = 0;
};

}  // namespace vq::worktables
