/*
 * Runs the title stage end to end inside the fixture's ScratchDir: each test writes text.txt (and
 * sometimes words.txt), runs a JobRun, then reads back title.dbf, vq.dbf and matrix.dbf and checks
 * them together with the console's errors and the exit code. One test exercises normalise_title on
 * its own.
 */
#include <gtest/gtest.h>

#include "common/text.h"
#include "pipeline/stages.h"
#include "testing/job_run.h"
#include "testing/scratch_dir.h"

namespace vq::pipeline {
namespace {

using testing::JobRun;
using testing::read_file;
using testing::read_table;
using testing::write_file;

// Gives the first field of each record of the table with its padding trimmed; as the expectations
// show, leading blanks are kept.
std::vector<std::string> titles(const char* table = "title.dbf") {
  std::vector<std::string> result;
  for (const auto& record : read_table(table).records) result.emplace_back(trim(record[0]));
  return result;
}

// The cases show the rule: outer blanks are trimmed (tabs are not), one blank is put in front, and
// separators such as -:().,'"!?/\+; and tab become blanks, so "..." gives four blanks. Brackets,
// braces, <, =, &, high bytes and \r stay as they are.
TEST(TitleNormalisation, SeparatorsBecomeBlanksAndNothingElseChanges) {
  struct Case {
    std::string field;
    std::string normalised;
  } cases[] = {
      {"  Input-output: the (fourth) word.  ", " Input output  the  fourth  word "},
      {"don't", " don t"},
      {"a--b", " a  b"},
      {"...", "    "},
      {"  \tx\t", "  x "},
      {"a [b] {c} <d>=&*#%$_|~^", " a [b] {c} <d>=&*#%$_|~^"},
      {"\xb3\xdd,\xc7\xd1", " \xb3\xdd \xc7\xd1"},
      {"a\"b!c?d/e\\f+g;h", " a b c d e f g h"},
      {"x\ry", " x\ry"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalise_title(c.field), c.normalised) << c.field;
}

class TitlesTest : public ::testing::Test {
 protected:
  testing::ScratchDir dir;
  void SetUp() override { write_file("words.txt", "a\naa\n"); }
};

// An empty line and a line starting with a tab are dropped, while " \tkept", the DEL byte and high
// bytes are kept. Lines longer than the field are cut short on import.
TEST_F(TitlesTest, OnlyLinesThatHoldTextBecomeTitles) {
  write_file("text.txt", std::string("first\n\nthird\n\tskipped\n \tkept\n\x7f" "del\n\xb3\xdd\n") +
                             std::string(1200, 'L') + "\n" + std::string(2023, 'c') + "\r\n" +
                             std::string(3000, 'd') + "\n");
  JobRun run;
  run.go();
  std::vector<std::string> expected = {" first", " third", "  kept", " \x7f" "del", " \xb3\xdd",
                                       " " + std::string(998, 'L'), " " + std::string(998, 'c'),
                                       " " + std::string(998, 'd'), " " + std::string(976, 'd')};
  // The 999-byte lines lose their last byte to the leading blank: an error each.
  EXPECT_EQ(titles(), expected);
  EXPECT_EQ(run.console.errors.size(), 3u);
  auto vq = read_table("vq.dbf");
  ASSERT_EQ(vq.records.size(), 9u);
  // vq keeps the line as read, tab included; only title is normalised.
  EXPECT_EQ(trim(vq.records[2][0]), " \tkept");
  auto title = read_table("title.dbf");
  // The two columns after the title stay blank in every record, 10 and 5 bytes wide.
  for (const auto& record : title.records) {
    EXPECT_EQ(record[1], std::string(10, ' '));
    EXPECT_EQ(record[2], std::string(5, ' '));
  }
  // Nine titles: each copied (two writes) and rewritten once.
  EXPECT_EQ(title.write_counter, 1 + 18 + 9);
}

// " " + 998 a + "." normalises to 1000 bytes whose last byte is a blank, which is dropped without
// an error. The b line ends in "z", so the same overflow raises RTE 205.
TEST_F(TitlesTest, ATitleFillingItsFieldLosesALastSeparatorSilentlyAndALetterWithAnError) {
  write_file("text.txt", std::string(998, 'a') + ".\n" + std::string(998, 'b') + "z\n");
  JobRun run;
  run.go();
  // One character overflow; the two columns' sums of squares (998 and 997
  // squared) do not fit their cells either.
  ASSERT_EQ(run.console.errors.size(), 3u);
  // 998 × 998 = 996004, six digits, which does not fit an N5.0 cell.
  EXPECT_NE(run.console.errors[1].text.find("996004.00 = 996004 > N5.0 field"), std::string::npos);
  const RunError& error = run.console.errors[0];
  EXPECT_EQ(error.code, 205);
  EXPECT_EQ(error.text, "DBFIDX:FieldPut() or REPLACE...;Character field overflow, loosing data;' " +
                            std::string(19, 'b') + "...' trimmed lenght=1000 > C999.0 field;RTE 205 (illegal field value)");
  EXPECT_EQ(titles(), (std::vector<std::string>{" " + std::string(998, 'a'), " " + std::string(998, 'b')}));
  // The counts follow the stored titles: 998 letters a in a row.
  auto matrix = read_table("matrix.dbf");
  EXPECT_EQ(matrix.records[0][0], "  998");
  EXPECT_EQ(matrix.records[0][1], "  997");
}

// Answering abort at the first overflow (" " + 999 z is 1000 bytes) stops the job with exit code
// 2. Titles already normalised stay normalised, later ones stay as imported with their hyphen and
// no leading blank, and no matrix is written.
TEST_F(TitlesTest, AbortOnAnOverlongTitleLeavesTheRestAsImported) {
  write_file("text.txt", "one-two\n" + std::string(999, 'z') + "\nthree-four\n");
  JobRun run;
  run.console.error_answers.push_back(ErrorAnswer::abort);
  run.go();
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(titles(), (std::vector<std::string>{" one two", std::string(999, 'z'), "three-four"}));
  EXPECT_FALSE(std::filesystem::exists("matrix.dbf"));
}

// Row 0, " Input output  analysis ", counts put 2, Input 1, " out" 1 and a 2. "in-put" never
// matches because hyphens in titles have become blanks. "\tnet" begins with a tab, so its line is
// dropped, and " \tnet net" becomes "  net net".
TEST_F(TitlesTest, CountsAreOverlappingByteMatchesOfTheWordsAsTheyStand) {
  write_file("words.txt", "put\nInput\ninput\nin-put\n out\naa\na\n\tnet\nr&d\n& d\n");
  write_file("text.txt", "Input-output analysis.\naaaa\nr&d r&d\n\tnet\n \tnet net\n");
  JobRun run;
  run.go();
  auto matrix = read_table("matrix.dbf");
  std::vector<std::vector<std::string>> expected = {
      {"    2", "    1", "    0", "    0", "    1", "    0", "    2", "     ", "    0", "    0"},
      {"    0", "    0", "    0", "    0", "    0", "    3", "    4", "     ", "    0", "    0"},
      {"    0", "    0", "    0", "    0", "    0", "    0", "    0", "     ", "    2", "    0"},
      {"    0", "    0", "    0", "    0", "    0", "    0", "    0", "     ", "    0", "    0"},
  };
  EXPECT_EQ(matrix.records, expected);
  // The blank column belongs to the eighth word, "\tnet", and keeps its name VAR8.
  EXPECT_EQ(matrix.fields[7].name, "VAR8");
  EXPECT_EQ(matrix.write_counter, 1 + 2 * 4);
}

// With no titles, the matrix still has one field per word (a and aa from SetUp) but no records.
TEST_F(TitlesTest, NoTitlesAndNoWords) {
  write_file("text.txt", "");
  JobRun().go();
  auto matrix = read_table("matrix.dbf");
  EXPECT_EQ(matrix.fields.size(), 2u);
  EXPECT_TRUE(matrix.records.empty());

  write_file("words.txt", "");
  write_file("text.txt", "one\ntwo\n");
  JobRun().go();
  // In the DBF layout, 33 bytes is the 32-byte header plus the terminator with no field
  // descriptors. Each of the two records is then only its blank deletion flag.
  std::string bytes = read_file("matrix.dbf");
  EXPECT_EQ(bytes.size(), 33u + 2);
  EXPECT_EQ(bytes.substr(33), "  ");
}

TEST_F(TitlesTest, OnlyTheFirst1024WordsAreCounted) {
  write_file("words.txt", testing::numbered_words(1500));
  write_file("text.txt", "w1 w1500 w1024\n");
  JobRun().go();
  auto matrix = read_table("matrix.dbf");
  ASSERT_EQ(matrix.fields.size(), 1024u);
  EXPECT_EQ(matrix.records[0][0], "    3");  // w1 begins all three words
  // The 1024th and last kept column finds one match in the text.
  EXPECT_EQ(matrix.records[0][1023], "    1");
}

}  // namespace
}  // namespace vq::pipeline
