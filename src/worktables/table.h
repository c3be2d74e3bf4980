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
// cleared, and (through the pack) when the file is replaced.  Record writes
// wait in a write-behind buffer and go out in large writes (write_behind.h
// says when, and what a failure does); in a loop that closes and opens the
// same table once per title, the header write waits too (see
// defer_header_writes).  The bytes the file ends up with are the same.
//
// The job opens some tables once per title, so an open has to be cheap: it
// reads the 32 header bytes and takes the parsed descriptors from a small
// cache of the files opened before (a 1,024-field table has 32 KB of them),
// and a record is read only when it is first looked at.  Reads ahead of the
// current record happen only in a pass that moves forward one record at a
// time; a go-to elsewhere reads that one record.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/erase.h"
#include "common/number.h"
#include "common/run_error.h"
#include "worktables/dbf_layout.h"
#include "worktables/disk_file.h"
#include "worktables/write_behind.h"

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

class Table final : private DiskFile::WaitingWrites {
 public:
  // Opens an existing table file.  Raises an I/O error when it cannot be
  // opened and a run-time error when it is no table; returns null then.
  static std::unique_ptr<Table> open(const std::string& path, ErrorHandler& errors);
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  const std::string& path() const { return file_.path(); }

  std::size_t field_count() const { return structure_->fields.size(); }
  const Field& field(std::size_t index) const { return structure_->fields[index]; }
  // The field of that name: blanks around it and letter case do not matter.
  // -1 when there is none.
  int find_field(std::string_view name) const;
  std::size_t record_length() const { return record_length_; }
  std::size_t header_length() const { return header_length_; }

  std::uint32_t record_count() const { return record_count_; }
  std::uint32_t recno() const { return recno_; }
  bool eof() const { return recno_ > record_count_; }
  bool deleted() const;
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
  std::string_view record_bytes() const;
  // The fields of the current record whose bytes read as a number other
  // than 0 (as field_number reads them), as (field index, value) in field
  // order.  A field without a digit from 1 to 9 reads as 0, so only the
  // fields holding one are read at all.
  using FieldValue = std::pair<std::uint32_t, double>;
  void nonzero_numbers(std::vector<FieldValue>& out) const;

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
  // Puts whole numbers into fields of the current record, exactly as
  // replace_number(fields[k], values[k]) one after the other would; a
  // negative field index is passed over.  For a record of many counts.
  void replace_counts(std::span<const int> fields, std::span<const std::uint32_t> values);
  // The same, told which entries of values are not 0 (each once, in any
  // order), so that the others need not be looked at.
  void replace_counts(std::span<const int> fields, std::span<const std::uint32_t> values,
                      std::span<const std::uint32_t> nonzero);
  // Puts every field value of the other table's current record into this
  // one's, field by field; both tables have the same fields.
  void copy_values_from(const Table& source);
  // Appends a copy of every record of the source from its first on, as
  // append_blank, copy_values_from and, for a deleted record, mark_deleted
  // would one record after the other; stops where an append is refused.
  // The source is left at its end.  Records whose bytes go over unchanged
  // are copied in large blocks.
  void append_copies(Table& source);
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
  // Closes the table as close() does, every write included, but holds on to
  // the file and what is known of it: true when that may be trusted, and
  // resume() then opens the table again without going to the disk.  The job
  // opens and closes some tables once per title.
  bool close_keeping();
  // Opens a table kept by close_keeping() again, exactly as a fresh open of
  // its file would, with errors going to that handler from now on.  False,
  // with the file let go, when the file was changed since it was kept.
  bool resume(ErrorHandler& errors);
  // Gives up a closed table's file (the descriptor may serve a later open).
  void let_go();
  // While on, a header write waits in memory until the table is closed for
  // good, drained or packed, and the record writes wait past a close: a
  // table closed and opened again once per title then costs a few large
  // writes instead of two small ones per title.  Off writes what waits.
  void defer_header_writes(bool defer);
  // Writes what waits now, and goes on deferring as before.
  void write_waiting() { drain(); }
  // Failures of the table's reads and writes go to this handler from now
  // on (the one it was opened with may have been there for the open alone).
  void report_to(ErrorHandler& errors) { errors_ = &errors; }

  // Tests and the reference build only: with true, every record and header
  // write goes to the disk when it is made, none waits, no room is set
  // aside and no closed table is kept, as one write at a time would.
  static void write_at_once(bool on);
  static bool writing_at_once();

 private:
  // The parsed descriptors, shared by every open of the same file.
  struct Structure {
    std::vector<Field> fields;
    // For each byte of a record, the field it belongs to (byte 0, the
    // deletion flag, belongs to none).
    std::vector<std::uint16_t> field_at;
    // The numeric fields, compactly, in field order.
    struct NumberField {
      std::uint32_t index;
      std::uint16_t offset;
      std::uint8_t width;
      std::uint8_t decimals;
    };
    std::vector<NumberField> numbers;
    // A record whose whole-number fields hold 0 as writing it stores it,
    // blanks elsewhere.  Exact: the fields fill the record after the flag
    // in order, and every numeric field is a whole-number field of one byte
    // or more, so that a field whose bytes equal the zero row's reads 0 as
    // written.
    std::string zero_row;
    bool zero_row_exact = false;
  };
  // How a row of counts goes into the record, worked out once for the list
  // of fields the job gives for every title.
  struct CountPlan {
    std::shared_ptr<const Structure> structure;
    std::vector<int> fields;
    // Every listed field is a distinct whole-number field, so the row can
    // start from the zero row and only the counts other than 0 be written.
    bool from_zero_row = false;
    // Runs of listed fields next to one another, as (offset, length).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
    // For each entry of the list, the largest count its field's width holds.
    std::vector<std::uint32_t> largest;
  };
  const CountPlan& count_plan(std::span<const int> fields);
  void replace_counts_one_by_one(std::span<const int> fields, std::span<const std::uint32_t> values);
  // After a whole record was copied from one of the same layout, with an
  // exact zero row: the numbers that writing would store differently.
  void rewrite_uncommon_cells(std::string_view from);
  // From byte i of a record of this layout: the first whole-number field
  // whose bytes writing would store differently (i then past it), or -1.
  int next_uncommon_cell(const char* record, std::size_t& i) const;
  // Raises the size-limit error when one more record would pass 2 GB.
  bool room_for_another_record();
  // append_copies for a source of the same layout with an exact zero row.
  // True when a read of the source failed: the records from the one it
  // failed at (the source's current record) are still to be copied.
  bool append_copies_in_blocks(Table& source);
  struct StructureCache;

  Table(DiskFile file, ErrorHandler& errors);
  // Reads the header and takes the structure from it.  A header that could
  // not be read has had its read error reported: nothing is known of it.
  enum class Loaded { table, not_a_table, unreadable };
  Loaded load_structure();
  // False when the close left the file let go already.
  // keep: writes that may wait stay waiting (see defer_header_writes).
  bool finish_close(bool keep);
  // The parsed structure for the next open of this file, or not.
  void remember_structure();
  void forget_structure();
  bool write_now(std::uint64_t offset, const void* data, std::size_t size);
  // A record write: it waits in the write-behind buffer, or goes straight
  // to the disk after a failure.  False when a write failed (and the user
  // went on).
  bool write_record(std::uint32_t record, const char* bytes);
  bool drain_window();
  // What waits goes out in one large write, reporting nothing; when the
  // disk takes all of it, nothing waits any more.  Returns the bytes taken.
  std::size_t write_window_whole();
  // What waits goes out without a word, before the room it waits in is
  // given back (see DiskFile::give_back_all_room); false leaves it waiting.
  bool write_out_quietly() override;
  // Another table's waiting writes to the same file go out first.
  void drain_others_waiting() const;
  // After a refused write of that record at the end of the file: what came
  // after it is dropped, as one-by-one writes would have refused it.
  void refuse_from(std::uint32_t record);
  // Writes what waits: the write-behind buffer, then a header not yet written.
  bool drain();
  std::uint32_t whole_records_held(std::uint32_t count) const;
  void bind_write_count();
  void note_own_write();
  bool stale() const { return stale_ || file_writes_->count != writes_seen_; }
  void count_record_write();
  void commit_modified();
  // False when the write failed (and the user went on).
  bool flush_buffer();
  std::uint64_t file_size() const;
  // Moves off the current record (writing it when modified) to that one.
  void move_to(std::uint32_t record);
  // Makes the record current; its bytes are read when first needed.
  void set_current(std::uint32_t record);
  void ensure_loaded() const {
    if (!loaded_) fetch();
  }
  // The current record's bytes, to be changed: a record read is copied
  // into the record buffer first.
  char* writable() {
    ensure_loaded();
    if (current_ != buffer_.data()) {
      std::memcpy(buffer_.data(), current_, record_length_);
      current_ = buffer_.data();
    }
    return buffer_.data();
  }
  // The record buffer holds the current record.
  void current_in_buffer() const {
    loaded_ = true;
    current_ = buffer_.data();
  }
  void fetch() const;
  // How many records one large read takes.
  std::uint32_t records_per_read() const;
  // Records first..first+count-1 as the file holds them, a record it lacks
  // blank, and so is every record from the one where a read failed; returns
  // what the read got.  report: a failed read raises its error.
  DiskFile::Read read_records(std::uint32_t first, std::uint32_t count, std::string& bytes,
                              bool report = true) const;
  // Reads every record from the file a block at a time, in order, and hands
  // each block to visit(first, count, block, read), read being what the
  // read of it got; stops as soon as visit returns false.  Returns whether
  // it went through to the last record.  report: as for read_records.
  template <class Visit>
  bool for_each_block(Visit visit, bool report = true) const;
  void write_header_if_pending();
  // Cuts the file to the records that the header on disk counts.
  void settle_length();
  std::uint64_t record_offset(std::uint32_t record) const {
    return header_length_ + static_cast<std::uint64_t>(record - 1) * record_length_;
  }
  void go_to_order_position(std::size_t position);
  // Whether the file holds every record the table counts, none of them
  // marked deleted: packing then changes only the header.  Nothing when a
  // read of the records failed.
  std::optional<bool> holds_every_record_none_deleted();
  // The kept records into a new file that then takes the table's name;
  // false when that failed (the table's file is left as it was).
  bool pack_into_new_file(std::string& image, HeaderBytes& fresh);
  // Whether the other table's fields lie at the same places with the same
  // widths and types.
  bool same_layout(const Table& other) const;

  DiskFile file_;
  ErrorHandler* errors_;
  // What the tables of this process share of one file (see
  // bind_write_count): how many writes it has had, and the table whose
  // write-behind buffer holds writes to it, if any (one at a time; see
  // write_record).
  struct FileWrites {
    std::uint64_t count = 0;
    Table* waiting = nullptr;
  };
  FileWrites* file_writes_ = nullptr;
  // The file's write count after this table's last write; stale_ once
  // another table wrote to the file too.
  std::uint64_t writes_seen_ = 0;
  bool stale_ = false;
  std::uint64_t changes_when_kept_ = 0;
  HeaderBytes header_{};
  std::shared_ptr<const Structure> structure_;
  std::size_t header_length_ = 0;
  std::size_t record_length_ = 0;
  std::uint32_t record_count_ = 0;
  std::uint32_t recno_ = 1;
  // The file's size as far as this table's reads and writes know it.
  std::uint64_t file_size_ = 0;
  bool wrote_ = false;
  bool write_failed_ = false;
  // The current record's bytes; read lazily (loaded_ false: not read yet).
  // A record only read stays where it was read to (current_ points into
  // the read-ahead); the buffer holds it once it is changed.
  mutable std::string buffer_;
  mutable const char* current_ = nullptr;
  mutable bool loaded_ = true;
  // Logical: the buffer holds changes whose record write is still to come.
  bool modified_ = false;
  // Physical: the buffer holds bytes the file does not have yet.
  bool unflushed_ = false;
  std::uint8_t pending_writes_ = 0;
  // The record count that the header in the file holds.
  std::uint32_t counted_on_disk_ = 0;
  // A record was written since the table was opened (or packed).
  bool written_ = false;

  // The text of the last number written into a numeric field, for the next
  // write of the same value into a field of the same width and decimals.
  struct LastCell {
    std::uint64_t bits = 0;
    int width = 0;  // 0: nothing kept
    int decimals = 0;
    std::array<char, 20> text{};
  };
  LastCell last_cell_;
  std::unique_ptr<CountPlan> count_plan_;
  // The field find_field found last, by the name as asked, for the
  // structure it was found in.
  struct FoundField {
    const Structure* structure = nullptr;
    std::string name;
    int index = -1;
  };
  mutable FoundField last_found_;
  // Room for the entries of a row of counts that are not 0.
  std::vector<std::uint32_t> nonzero_counts_;
  // The structure last found to have this table's layout.
  mutable std::shared_ptr<const Structure> layout_checked_for_;

  // Record writes not yet made (see write_behind.h).  Reads see them.
  static constexpr std::size_t write_window_bytes = 1 << 20;
  WriteBehind window_;
  // drain_window is under way.
  bool draining_ = false;
  bool defer_headers_ = false;
  // header_ holds a header write still to be made.
  bool header_dirty_ = false;

  // Read-ahead for sequential passes.
  mutable std::string read_cache_;
  mutable std::uint32_t cache_first_ = 0;
  mutable std::uint32_t cache_records_ = 0;
  mutable std::uint32_t last_fetched_ = 0;
  mutable std::uint32_t sequential_fetches_ = 0;

  std::unique_ptr<OpenIndex> index_;
  std::size_t order_position_ = 0;
};

}  // namespace vq::worktables
