/*
 * Runs the word-table job on a word list and checks words.dbf, the matrix and the side files it
 * leaves. Each test writes words.txt first and then runs the job, so each run sees only that list.
 * Between them, the tests cover which lines are kept (repeats, blanks, line endings, long lines),
 * the 1024-word cap and its console warning, the index file written for empty lists, and how
 * repeats are handled when word.idx cannot be written.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "common/text.h"
#include "testing/job_run.h"
#include "testing/scratch_dir.h"

namespace vq::pipeline {
namespace {

using testing::JobRun;
using testing::numbered_words;
using testing::read_file;
using testing::read_table;
using testing::write_file;

// (word without trailing blanks, column name) of every record of words.dbf.
std::vector<std::pair<std::string, std::string>> words_left() {
  // Pairs come out in record order, so comparing with an expected vector also checks the column
  // numbering.
  std::vector<std::pair<std::string, std::string>> words;
  // The expected pair ("  net", "var5") shows that leading blanks survive trim; only trailing ones
  // go.
  for (const auto& record : read_table("words.dbf").records)
    words.emplace_back(std::string(trim(record[0])), std::string(trim(record[1])));
  return words;
}

// SetUp writes the same two-word text.txt before every test; only words.txt changes from test to
// test.
class WordTableTest : public ::testing::Test {
 protected:
  // As a member, the scratch directory is constructed before SetUp runs and lasts for the whole
  // test.
  testing::ScratchDir dir;
  void SetUp() override { write_file("text.txt", "w1 w2\n"); }
};

using Words = std::vector<std::pair<std::string, std::string>>;

TEST_F(WordTableTest, RepeatsGoAndTheFirstLineKeepsItsColumnName) {
  struct Case {
    // Each list is written to words.txt as it stands, with its own line endings.
    std::string list;
    // Expected (word, column) pairs in record order; an empty vector means words.dbf has no
    // records.
    Words words;
  } cases[] = {
      {"net\n\nNet\nnet\n  net\nnet  \n\tnet\n", {{"net", "var1"}, {"Net", "var3"}, {"  net", "var5"}, {"\tnet", "var7"}}},
      {"zebra\napple\nzebra\n", {{"zebra", "var1"}, {"apple", "var2"}}},
      {"zebra\r\napple\r\nzebra\r\n", {{"zebra", "var1"}, {"apple", "var2"}}},
      {std::string(300, 'x') + "a\n" + std::string(300, 'x') + "b\n", {{std::string(300, 'x'), "var1"}}},
      {std::string(300, 'y') + "12345\n", {{std::string(300, 'y'), "var1"}}},
      {"", {}},
      {"\n  \n\n", {}},
  };
  for (const Case& c : cases) {
    write_file("words.txt", c.list);
    // A fresh JobRun for each case, so exit codes and console logs never carry over between cases.
    JobRun run;
    run.go();
    EXPECT_EQ(run.exit_code, 0);
    // Only the first 40 characters label a failure, because some lists are over 300 characters
    // long.
    EXPECT_EQ(words_left(), c.words) << c.list.substr(0, 40);
    EXPECT_TRUE(run.console.errors.empty());
  }
}

// 200 copies of the same ten lines: that is 2000 lines but only ten different words.
TEST_F(WordTableTest, TwoThousandLinesOfTenWords) {
  std::string ten = numbered_words(10), list;
  for (int i = 0; i < 200; ++i) list += ten;
  write_file("words.txt", list);
  JobRun run;
  run.go();
  Words words = words_left();
  // Only the first copy of each word is kept, so the columns run var1 to var10 with no gaps from
  // the later lines.
  ASSERT_EQ(words.size(), 10u);
  EXPECT_EQ(words[9], std::make_pair(std::string("w10"), std::string("var10")));
  // The 1024 cap counts kept words, not lines, so 2000 lines bring no warning.
  EXPECT_FALSE(run.shown("line:Only the first 1024 words will be included. "));
}

TEST_F(WordTableTest, MoreThan1024WordsBringTheWarningAndOnlyTheFirst1024AreUsed) {
  // 1024 is the largest list that passes silently and 1025 the smallest that is cut.
  for (int count : {1024, 1025}) {
    write_file("words.txt", numbered_words(count));
    JobRun run;
    run.go();
    // words.dbf keeps every word, even the 1025th; only the matrix and the files after it are
    // capped.
    EXPECT_EQ(read_table("words.dbf").records.size(), static_cast<std::size_t>(count));
    auto matrix = read_table("matrix.dbf");
    // The matrix has one field per kept word up to the cap, so it stays at 1024 fields in both
    // runs.
    EXPECT_EQ(matrix.fields.size(), 1024u);
    EXPECT_EQ(matrix.fields.back().name, "VAR1024");
    bool warned = run.shown("line:Only the first 1024 words will be included. ");
    // The warning appears exactly when the list has more than 1024 words.
    EXPECT_EQ(warned, count == 1025);
    if (warned) {
      auto at = std::find(run.console.log.begin(), run.console.log.end(),
                          "line:Only the first 1024 words will be included. ");
      std::vector<std::string> expected = {"clear", "line:", "line:Only the first 1024 words will be included. ",
                                           "line:If you want to escape, use Ctrl-Alt-C.     ", "line:", "wait_key"};
      // The slice takes the two entries before the warning ("clear" and an empty line) and the
      // three after it, ending with the wait for a key.
      EXPECT_EQ(std::vector<std::string>(at - 2, at + 4), expected);
    }
    // The co-occurrence and cosine files are also sized for 1024 words in both runs.
    EXPECT_NE(read_file("coocc.dat").find("\r\nN=1024\r\n"), std::string::npos);
    EXPECT_EQ(read_file("cosine.dat").substr(0, 17), "\r\n*Vertices 1024\r");
  }
}

// Only words.txt changes between the two cases; text.txt still comes from SetUp.
TEST_F(WordTableTest, IndexFileOfAnEmptyAndOfAnAllEmptyWordList) {
  struct Case {
    std::string list;
    std::uint8_t levels;
    std::uint8_t table_counter;
    // Each field of Case is the byte that the test expects at one fixed offset of word.idx.
    std::uint8_t write_count;
  } cases[] = {{"", 0, 1, 0}, {"\n\n\n\n", 2, 1, 1}};
  for (const Case& c : cases) {
    write_file("words.txt", c.list);
    JobRun().go();
    std::string index = read_file("word.idx");
    // The index is always 1024 bytes long; the checks below read single bytes and zero-padded
    // names at fixed offsets.
    ASSERT_EQ(index.size(), 1024u);
    EXPECT_EQ(index[5], c.levels);
    EXPECT_EQ(index[7], c.table_counter);
    EXPECT_EQ(index[10], c.write_count);
    EXPECT_EQ(index.substr(12, 4), std::string(4, '\0'));
    EXPECT_EQ(index[28], 1);
    EXPECT_EQ(index.substr(82, 5), std::string("word\0", 5));
    EXPECT_EQ(index.substr(518, 10), std::string("words.dbf\0", 10));
    EXPECT_EQ(static_cast<unsigned char>(index[1023]), 0xFF);
    // 97 bytes is a table header with two field descriptors and no records (32 + 2 × 32 + 1), so
    // neither list adds a record.
    EXPECT_EQ(read_file("words.dbf").size(), 97u);
  }
}

// "b a b b" becomes b/var1, a/var2, b/var3: only the fourth line, which repeats the one before it,
// is dropped.
TEST_F(WordTableTest, WithoutAnIndexOnlyAdjacentRepeatsGo) {
  write_file("words.txt", "b\na\nb\nb\n");
  // A readable file with foreign content stands where the index would go; the chmod below makes it
  // read-only.
  write_file("word.idx", "left by another program");
  ::chmod("word.idx", 0444);
  // The run has to succeed without errors even though it cannot write its index.
  JobRun run;
  run.go();
  EXPECT_TRUE(run.console.errors.empty());
  EXPECT_EQ(words_left(), (Words{{"b", "var1"}, {"a", "var2"}, {"b", "var3"}}));
  // The foreign file comes through unchanged.
  EXPECT_EQ(read_file("word.idx"), "left by another program");

  // The second run puts a directory where the index file would be, and the outcome must be the
  // same.
  std::filesystem::remove("word.idx");
  std::filesystem::create_directory("word.idx");
  JobRun again;
  again.go();
  EXPECT_EQ(words_left(), (Words{{"b", "var1"}, {"a", "var2"}, {"b", "var3"}}));
}

}  // namespace
}  // namespace vq::pipeline
