// Text import: any bytes appended as text.txt to a table of the title
// table's shape, the word table's, or character fields of any widths, against
// the reading rules written out here a second time: reads of at most
// R + 2 × fields + 1023 bytes that end after a line feed; each cut at its
// first NUL, stripped of CR, LF and Ctrl-Z at its end, filled with blanks and
// dealt out to the fields.  Afterwards the table file is exactly header +
// count × record length bytes.  Also the completion of the file's name.
//
// Case: a layout byte (0: `vq`, 1: `words`, else up to four fields whose
// widths come from the next bytes), a name as a length byte and its bytes,
// then the file's bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "testing/recording_errors.h"
#include "worktables/text_import.h"
#include "worktables/workspace.h"

namespace {

using vq::fuzz::FieldSpec;

std::string completed_name(const std::string& given) {
  std::size_t first = given.find_first_not_of(' ');
  if (first == std::string::npos) return ".txt";
  std::string name = given.substr(first, given.find_last_not_of(' ') - first + 1);
  std::size_t last_separator = name.find_last_of("/\\");
  std::size_t name_start = last_separator == std::string::npos ? 0 : last_separator + 1;
  bool full_stop = false;
  for (std::size_t i = name_start; i < name.size(); ++i)
    if (name[i] == '.' && i != 0) full_stop = true;
  return full_stop ? name : name + ".txt";
}

// The records the file must give, each without its deletion flag.
std::vector<std::string> plain_reads(const std::string& file, const std::vector<FieldSpec>& fields) {
  std::size_t record = 0;
  for (const FieldSpec& f : fields) record += static_cast<std::size_t>(f.width);
  std::size_t most = record + 2 * fields.size() + 1024 - 1;
  std::vector<std::string> records;
  std::size_t at = 0;
  while (at < file.size()) {
    std::size_t end = at;
    while (end < file.size() && end - at < most) {
      if (file[end++] == '\n') break;
    }
    std::string read = file.substr(at, end - at);
    at = end;
    read = read.substr(0, read.find('\0'));
    while (!read.empty() && (read.back() == '\r' || read.back() == '\n' || read.back() == '\x1a')) read.pop_back();
    read.resize(record, ' ');
    records.push_back(read);
  }
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vq::fuzz;
  enter_scratch_dir();
  Bytes in(data, size);
  std::uint8_t layout = in.byte();
  std::vector<FieldSpec> fields;
  if (layout == 0) {
    fields = {{"VQ", 'C', 999, 0}};
  } else if (layout == 1) {
    fields = {{"WORD", 'C', 300, 0}, {"VARNAME", 'C', 10, 0}};
  } else {
    for (int i = 0; i < layout % 4 + 1; ++i) fields.push_back({std::string("F") + std::to_string(i), 'C', 1 + in.byte() % 64, 0});
  }
  std::string name = in.piece();
  std::string file = in.rest();

  FUZZ_EXPECT_EQUAL(vq::worktables::completed_text_file_name(name), completed_name(name),
                    std::string("completed name of ") + shown(name));

  write_whole_file("import.dbf", dbf_image(fields, {}));
  write_whole_file("text.txt", file);
  vq::testing::RecordingErrors errors;
  {
    vq::worktables::Workspace ws(errors);
    ws.select(1);
    FUZZ_EXPECT(ws.use("import"), "cannot open import.dbf");
    vq::worktables::append_from_text(ws, "text.txt");
    ws.close_all();
  }
  FUZZ_EXPECT(errors.errors.empty(), "an error: " + (errors.errors.empty() ? "" : errors.errors[0].text));

  std::vector<std::string> wanted = plain_reads(file, fields);
  std::string table = read_whole_file("import.dbf");
  std::size_t header_length = 32 * fields.size() + 33;
  std::size_t record_length = 1 + (wanted.empty() ? 0 : wanted[0].size());
  if (wanted.empty())
    for (const FieldSpec& f : fields) record_length += static_cast<std::size_t>(f.width);
  FUZZ_EXPECT(table.size() == header_length + wanted.size() * record_length,
              std::string("import.dbf is ") + std::to_string(table.size()) + std::string(" bytes, expected ") + std::to_string(wanted.size()) +
                  std::string(" records of ") + std::to_string(record_length) + std::string(" after ") + std::to_string(header_length));
  std::string count = dbf_image({}, wanted).substr(4, 4);
  FUZZ_EXPECT(table.compare(4, 4, count) == 0, "record count in the header");
  // Each record is one append and one write of its fields; the close writes
  // the header once, counting those writes (255 goes on at 2).
  unsigned pending = 0;
  for (std::size_t k = 0; k < 2 * wanted.size(); ++k) pending = pending == 255 ? 2 : pending + 1;
  unsigned counter = 1;
  if (pending > 0) {
    counter = (counter + pending) % 256;
    if (counter <= pending) counter = (counter + 2) % 256;
  }
  FUZZ_EXPECT(static_cast<std::uint8_t>(table[31]) == counter,
              std::string("write counter ") + std::to_string(static_cast<std::uint8_t>(table[31])) + ", expected " +
                  std::to_string(counter));
  for (std::size_t r = 0; r < wanted.size(); ++r)
    FUZZ_EXPECT_EQUAL(table.substr(header_length + r * record_length, record_length), " " + wanted[r],
                      std::string("record ") + std::to_string(r + 1));
  return 0;
}
