// Title normalisation: `leest` over a `title` table of any titles, against
// the rules written out the plain way: blanks trimmed at both ends, one blank
// put in front, then each of the fifteen characters in its turn replaced by a
// blank, leftmost occurrence first, until none is left; the result written
// back into the 999-byte field, where a 1000th byte that is a blank is
// dropped without a word and any other raises the character-overflow error
// (answered Ignore here), the first 999 bytes being kept.
//
// Case: up to eight titles separated by line feeds, each cut to 999 bytes
// and blank-filled as the title stage stores them.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "pipeline/stages.h"
#include "testing/job_run.h"

namespace {

constexpr std::size_t title_width = 999;

std::string plain_normalised(std::string title) {
  while (!title.empty() && title.back() == ' ') title.pop_back();
  std::size_t first = 0;
  while (first < title.size() && title[first] == ' ') ++first;
  title = std::string(" ") + title.substr(first);
  // Hyphen, comma, semicolon, colon, full stop, apostrophe, double quote,
  // right and left parenthesis, exclamation mark, question mark, slash,
  // backslash, tab, plus sign: in this order.
  for (char c : {'-', ',', ';', ':', '.', '\'', '"', ')', '(', '!', '?', '/', '\\', '\t', '+'}) {
    for (std::size_t p = title.find(c); p != std::string::npos; p = title.find(c)) title[p] = ' ';
  }
  return title;
}

// The message names the first 20 bytes of the value as a C string, so up to
// a NUL byte (which the title stage never lets into a title).
std::string overflow_text(const std::string& value) {
  std::string trimmed = value;
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
  std::string first = trimmed.substr(0, 20);
  first = first.substr(0, first.find('\0'));
  return "DBFIDX:FieldPut() or REPLACE...;Character field overflow, loosing data;'" + first +
         std::string("...' trimmed lenght=") + std::to_string(trimmed.size()) + " > C999.0 field;RTE 205 (illegal field value)";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vq::fuzz;
  enter_scratch_dir();
  Bytes in(data, size);
  std::vector<std::string> titles;
  while (!in.empty() && titles.size() < 8) {
    std::string title = in.until('\n').substr(0, title_width);
    title.resize(title_width, ' ');
    titles.push_back(title);
  }
  write_whole_file("title.dbf", dbf_image({{"VQ", 'C', 999, 0}, {"VARNAME", 'C', 10, 0}, {"ND", 'N', 5, 0}}, titles));

  vq::testing::WholeJob whole;
  whole.ws.select(1);
  whole.ws.use("title");
  vq::pipeline::leest(whole.job, static_cast<std::uint32_t>(titles.size()));
  whole.ws.close_all();

  std::vector<std::string> wanted_errors;
  std::string wanted_records;
  for (const std::string& title : titles) {
    std::string normalised = plain_normalised(title);
    if (normalised.size() > title_width) {
      std::size_t text_length = normalised.find_last_not_of(' ') + 1;
      if (text_length > title_width) wanted_errors.push_back(overflow_text(normalised));
      normalised.resize(title_width);
    }
    normalised.resize(title_width, ' ');
    wanted_records += " " + normalised + std::string(10 + 5, ' ');
  }
  std::string file = read_whole_file("title.dbf");
  std::string before = dbf_image({{"VQ", 'C', 999, 0}, {"VARNAME", 'C', 10, 0}, {"ND", 'N', 5, 0}}, {});
  constexpr std::size_t header_length = 32 * 3 + 33;
  FUZZ_EXPECT(
      file.size() == header_length + titles.size() * 1015,
      std::string("title.dbf is ") + std::to_string(file.size()) + std::string(" bytes for ") + std::to_string(titles.size()) + " titles");
  // One header write per title, each after one record write: byte 31 goes
  // up by one and skips 0 and 1.  Nothing else of the header and the
  // descriptors changes but the date.
  auto counter = static_cast<std::uint8_t>(before[31]);
  for (std::size_t t = 0; t < titles.size(); ++t) {
    counter = static_cast<std::uint8_t>(counter + 1);
    if (counter <= 1) counter = static_cast<std::uint8_t>(counter + 2);
  }
  FUZZ_EXPECT(
      static_cast<std::uint8_t>(file[31]) == counter,
      std::string("write counter ") + std::to_string(static_cast<std::uint8_t>(file[31])) + std::string(", expected ") + std::to_string(counter));
  for (std::size_t i = 0; i < header_length; ++i)
    if (i != 31 && (i < 1 || i > 7)) FUZZ_EXPECT(file[i] == before[i], std::string("header byte ") + std::to_string(i) + " changed");
  FUZZ_EXPECT(file.compare(4, 4, dbf_image({}, titles).substr(4, 4)) == 0, "record count in the header");
  for (std::size_t t = 0; t < titles.size(); ++t) {
    std::string got = file.substr(header_length + t * 1015, 1015);
    std::string wanted = wanted_records.substr(t * 1015, 1015);
    FUZZ_EXPECT_EQUAL(got, wanted, std::string("record ") + std::to_string(t + 1) + std::string(" of title.dbf, title ") + shown(titles[t]));
  }
  FUZZ_EXPECT(whole.console.errors.size() == wanted_errors.size(),
              std::to_string(whole.console.errors.size()) + std::string(" errors shown, ") + std::to_string(wanted_errors.size()) +
                  " expected");
  for (std::size_t e = 0; e < wanted_errors.size(); ++e) {
    FUZZ_EXPECT(whole.console.errors[e].code == 205, std::string("error code ") + std::to_string(whole.console.errors[e].code));
    FUZZ_EXPECT_EQUAL(whole.console.errors[e].text, wanted_errors[e], "error text");
  }
  return 0;
}
