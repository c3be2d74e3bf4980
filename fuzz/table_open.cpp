// Opening a table file: any bytes as a .dbf.  The open either reports an
// error and gives no table, or gives a table whose fields lie back to back
// inside the record length, whose records lie inside the file, and whose
// every read (moves forward and back, go-tos, field bytes, numbers, the
// deletion flag) agrees with the file's own bytes; a walk over the records
// ends after the record count; and closing a table that was only read
// leaves the file as it was.
//
// Case: the file's bytes, then nothing: the first 32 bytes are the header.
// The seeds are small tables of the job's field types, some of them broken.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/number.h"
#include "fuzz_support.h"
#include "testing/recording_errors.h"
#include "testing/table_check.h"
#include "worktables/disk_file.h"
#include "worktables/table.h"

namespace {

using vq::testing::little_endian;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vq::fuzz;
  enter_scratch_dir();
  const std::string file(reinterpret_cast<const char*>(data), size);
  {
    // Through the program's own door, which tells its cache of parsed
    // headers that the file is a new one.
    vq::testing::RecordingErrors errors;
    vq::worktables::DiskFile out;
    FUZZ_EXPECT(out.open("t.dbf", vq::worktables::DiskFile::Mode::create_new), "cannot write t.dbf");
    FUZZ_EXPECT(out.write_at(0, file.data(), file.size(), errors), "cannot write t.dbf");
  }

  bool looks_like_a_table = vq::worktables::is_table_file("t.dbf");
  vq::testing::RecordingErrors errors;
  std::unique_ptr<vq::worktables::Table> table = vq::worktables::Table::open("t.dbf", errors);
  if (!table) {
    FUZZ_EXPECT(!errors.errors.empty(), "the open failed without an error");
    return 0;
  }
  if (!errors.errors.empty()) fail("the open gave a table and an error: " + errors.errors[0].text);
  FUZZ_EXPECT(looks_like_a_table, "a table opened from a file that is no table");

  // The header as the file holds it.
  FUZZ_EXPECT(file.size() >= 32, std::string("a table from a file of ") + std::to_string(file.size()) + " bytes");
  std::size_t header_length = little_endian(file, 8, 2);
  std::size_t record_length = little_endian(file, 10, 2);
  std::uint32_t count = little_endian(file, 4, 4);
  FUZZ_EXPECT(table->header_length() == header_length, "header length");
  FUZZ_EXPECT(table->record_length() == record_length, "record length");
  FUZZ_EXPECT(table->record_count() == count, "record count");
  FUZZ_EXPECT(header_length <= file.size() && header_length + std::uint64_t{count} * record_length <= file.size(),
              "a table whose records reach past the end of its file");

  // The fields: back to back after the deletion flag, filling the record,
  // each described inside the header.
  std::size_t offset = 1;
  FUZZ_EXPECT(32 + 32 * table->field_count() < header_length + 1, "more fields than the header holds");
  for (std::size_t i = 0; i < table->field_count(); ++i) {
    const vq::worktables::Field& f = table->field(i);
    FUZZ_EXPECT(f.type == 'C' || f.type == 'N', "field type " + std::string(1, f.type));
    FUZZ_EXPECT(f.width >= 1 && f.offset == offset, std::string("field ") + std::to_string(i + 1) + " not next to the one before");
    FUZZ_EXPECT(f.name.size() <= 10, "field name longer than 10 bytes");
    offset += static_cast<std::size_t>(f.width);
  }
  FUZZ_EXPECT(offset == record_length, "the fields do not fill the record");

  auto check_current = [&](const std::string& how) {
    std::uint32_t r = table->recno();
    if (table->eof()) {
      FUZZ_EXPECT(r == count + 1, how + std::string(": end of file at record ") + std::to_string(r));
      for (std::size_t i = 0; i < table->field_count(); ++i) {
        std::string_view bytes = table->field_bytes(i);
        FUZZ_EXPECT(bytes == std::string(bytes.size(), ' '), how + ": a field at end of file not blank");
      }
      return;
    }
    FUZZ_EXPECT(r >= 1 && r <= count, how + std::string(": record ") + std::to_string(r) + std::string(" of ") + std::to_string(count));
    std::string record = file.substr(header_length + (r - 1) * std::size_t{record_length}, record_length);
    FUZZ_EXPECT(table->record_bytes() == record, how + std::string(": record ") + std::to_string(r) + " not as in the file");
    FUZZ_EXPECT(table->deleted() == (record[0] == '*'), how + ": deletion flag");
    std::vector<vq::worktables::Table::FieldValue> nonzero;
    table->nonzero_numbers(nonzero);
    std::size_t next = 0;
    for (std::size_t i = 0; i < table->field_count(); ++i) {
      const vq::worktables::Field& f = table->field(i);
      FUZZ_EXPECT(table->field_bytes(i) == record.substr(f.offset, static_cast<std::size_t>(f.width)),
                  how + std::string(": field ") + std::to_string(i + 1));
      // Character fields count too, as their bytes read as a number.
      double value = f.type == 'N' ? table->field_number(i) : vq::read_number(table->field_bytes(i));
      if (value != 0 && value == value) {
        FUZZ_EXPECT(next < nonzero.size() && nonzero[next].first == i && nonzero[next].second == value,
                    how + std::string(": field ") + std::to_string(i + 1) + " missing from the fields that read as a number");
        ++next;
      }
      if (f.type == 'N') (void)table->field_value(i);
    }
    FUZZ_EXPECT(next == nonzero.size(), how + ": a field that reads as 0 among those that read as a number");
  };

  // Forward to the end: at most count moves.
  std::uint64_t moves = 0;
  for (table->go_top(); !table->eof(); table->skip()) {
    check_current("walk");
    FUZZ_EXPECT(++moves <= count, "the walk goes on past the record count");
  }
  check_current("end");
  table->go_bottom();
  check_current("bottom");
  table->skip(-1);
  check_current("back one");
  for (std::uint32_t r : {std::uint32_t{0}, std::uint32_t{1}, count / 2, count, count + 1, count + 7}) {
    table->go_to(r);
    check_current(std::string("go to ") + std::to_string(r));
  }
  table->close();
  table.reset();
  if (!errors.errors.empty()) fail("reading gave an error: " + errors.errors[0].text);
  FUZZ_EXPECT(read_whole_file("t.dbf") == file, "closing a table that was only read changed its file");
  return 0;
}
