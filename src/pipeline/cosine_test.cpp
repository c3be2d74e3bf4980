/*
 * Runs the whole job on small word lists and titles, writing words.txt and text.txt into a scratch
 * directory, then reads the tables back as cell text. It checks the two means on the closing
 * display, the cells of coocc, cosine and matrix2, and the DL and Pajek files. It also covers cell
 * overflows, a second run in one directory, and network files that cannot be written.
 */
#include <gtest/gtest.h>

#include "common/text.h"
#include "pipeline/cosine_parts.h"
#include "testing/job_run.h"
#include "testing/scratch_dir.h"

namespace vq::pipeline {
namespace {

using testing::JobRun;
using testing::read_file;
using testing::read_table;
using testing::write_file;

// The closing display writes these texts at rows 10 and 11, column 10; each test appends the mean
// it expects.
const std::string first_mean = "at:10,10:The mean of the cosine of the lower triangle is  :  ";
const std::string second_mean = "at:11,10:but when the zeros are not included (cosine > 0) :  ";

class CosineTest : public ::testing::Test {
 protected:
  testing::ScratchDir dir;

  JobRun& run(const std::string& words, const std::string& text) {
    write_file("words.txt", words);
    write_file("text.txt", text);
    // Every JobRun is kept until the test ends, so a returned reference stays valid after a later
    // run in the same directory.
    runs_.push_back(std::make_unique<JobRun>());
    return runs_.back()->go();
  }

 private:
  std::vector<std::unique_ptr<JobRun>> runs_;
};

TEST_F(CosineTest, ThreeWordsOfWhichOnePairMeets) {
  // Counts are cell 1,1,0, cycle 1,0,0 and growth 0,0,1, giving sums of squares 2, 1, 1 and one
  // co-occurrence. The cosine is 1/√2 = 0.707107, and the two such cells give 1.414214/6 ≈ 0.236
  // over six off-diagonal cells and 0.707 over the two above zero.
  JobRun& job = run("cell\ncycle\ngrowth\n", "cell cycle\ncell\ngrowth\n");
  EXPECT_TRUE(job.shown(first_mean + "0.236"));
  EXPECT_TRUE(job.shown(second_mean + "0.707"));
  auto cosine = read_table("cosine.dbf");
  EXPECT_EQ(cosine.records[0], (std::vector<std::string>{"  0.000000", "  0.707107", "  0.000000"}));
  auto coocc = read_table("coocc.dbf");
  // coocc's diagonal is never written and stays blank, while cosine's diagonal holds 0.
  EXPECT_EQ(coocc.records[0], (std::vector<std::string>{"      ", "     1", "     0"}));
  EXPECT_EQ(coocc.records[2], (std::vector<std::string>{"     0", "     0", "      "}));
}

TEST_F(CosineTest, EqualCountsGiveExactlyOneAndAWordInNoTitleGivesZero) {
  // alpha and beta are each counted 1 and 2, so each has a sum of squares of 5 and a co-occurrence
  // of 1 + 4 = 5, giving 5/√25 = 1.
  JobRun& job = run("alpha\nbeta\nnever\n", "alpha beta\nalpha alpha beta beta\n");
  auto cosine = read_table("cosine.dbf");
  EXPECT_EQ(cosine.records[0][1], "  1.000000");
  EXPECT_EQ(cosine.records[2][0], "  0.000000");
  // Six off-diagonal cells, two of them 1: the word in no title counts in the
  // first mean's divisor only.
  EXPECT_TRUE(job.shown(first_mean + "0.333"));
  EXPECT_TRUE(job.shown(second_mean + "1.000"));
  std::string pajek = read_file("cosine.dat");
  EXPECT_NE(pajek.find("\r\n3 \"Never\" 0.0 0.0 0.0  x_fact 0 y_fact 0\r\n"), std::string::npos);
  EXPECT_NE(pajek.find("\r\n1 \"Alpha\" 0.0 0.0 0.0  x_fact 1.098612 y_fact 1.098612\r\n"), std::string::npos);
  auto matrix2 = read_table("matrix2.dbf");
  ASSERT_EQ(matrix2.records.size(), 3u);
  EXPECT_EQ(matrix2.records[2], (std::vector<std::string>{"    5", "    5", "    0"}));
}

TEST_F(CosineTest, SumsOfSquaresAndCoOccurrencesAtTheEdgeOfTheirCells) {
  // "a" counted 316, 11, 4, 2, 1, 1 times: 99,999 fits; one title more does not.
  std::string titles;
  // 99,856 + 121 + 16 + 4 + 1 + 1 = 99,999, the largest value a five-digit cell holds; one more
  // title "a" adds 1.
  for (int count : {316, 11, 4, 2, 1, 1}) titles += std::string(static_cast<std::size_t>(count), 'a') + "\n";
  JobRun& fits = run("a\nb\n", titles);
  EXPECT_TRUE(fits.console.errors.empty());
  EXPECT_EQ(read_table("matrix2.dbf").records.back()[0], "99999");

  JobRun& overflows = run("a\nb\n", titles + "a\n");
  ASSERT_EQ(overflows.console.errors.size(), 1u);
  EXPECT_EQ(overflows.console.errors[0].text,
            "DBFIDX:FieldPut() or REPLACE...;numeric field overflow in assign;100000.00 = 100000 > N5.0 "
            "field;RTE 205 (illegal field value)");
  EXPECT_EQ(read_table("matrix2.dbf").records.back()[0], "     ");
  // The blank sum reads as 0 from then on: "a" has the cosine 0 with every word.
  EXPECT_TRUE(overflows.shown(first_mean + "0.000"));
}

TEST_F(CosineTest, CoOccurrenceOfAMillionDoesNotFitAndStaysBlank) {
  // x and y counted 498 and 499 times in four titles (994,008), 100 and 50
  // times in one and 991 and once in another: 999,999 together.  No title
  // fills its field.
  auto pair = [](int x, int y) {
    return std::string(static_cast<std::size_t>(x), 'x') + " " + std::string(static_cast<std::size_t>(y), 'y') + "\n";
  };
  std::string titles;
  // The sums of squares overflow their N5.0 cells here (4 × 498² alone is 992,016), so only those
  // errors are allowed.
  for (int i = 0; i < 4; ++i) titles += pair(498, 499);
  titles += pair(100, 50) + pair(991, 1);
  JobRun& fits = run("x\ny\n", titles);
  auto coocc = read_table("coocc.dbf");
  EXPECT_EQ(coocc.records[0][1], "999999");
  for (const RunError& error : fits.console.errors) EXPECT_NE(error.text.find("N5.0"), std::string::npos);

  // One more title with x and y once adds 1 × 1, making 1,000,000. That overflows the N6.0 cell in
  // both orders: two errors, two blank cells, and DL rows of zeros.
  JobRun& overflows = run("x\ny\n", titles + "x y\n");
  std::size_t coocc_errors = 0;
  for (const RunError& error : overflows.console.errors)
    if (error.text.find("1000000.00 = 1000000 > N6.0 field") != std::string::npos) ++coocc_errors;
  EXPECT_EQ(coocc_errors, 2u);
  coocc = read_table("coocc.dbf");
  EXPECT_EQ(coocc.records[0][1], "      ");
  EXPECT_EQ(coocc.records[1][0], "      ");
  EXPECT_NE(read_file("coocc.dat").find("\r\n0 0 \r\n0 0 \r\n"), std::string::npos);
}

// With no word in use matrix2 has no field: the copy appends each record and
// has no value to put into it, so each costs one record write, not two.
TEST_F(CosineTest, WithNoWordInUseEachCopiedRecordIsOneWrite) {
  struct Case {
    const char* what;
    const char* words;  // nullptr: no word list at all, its error ignored
    int titles;
    // With 12 titles, for example: 1 + 12 + 1 = 14.
    int matrix2_counter;  // created 1, + one append per title, + the sums record
  } cases[] = {
      {"empty list", "", 12, 14},
      {"missing list", nullptr, 20, 22},
      {"blank lines", "\n   \n\n", 5, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one scratch directory, so the previous case's list must not linger.
    std::filesystem::remove("words.txt");
    if (c.words != nullptr) write_file("words.txt", c.words);
    std::string titles;
    for (int t = 1; t <= c.titles; ++t) titles += "title " + std::to_string(t) + "\n";
    write_file("text.txt", titles);
    JobRun job;
    job.go();
    EXPECT_EQ(job.console.errors.size(), c.words == nullptr ? 1u : 0u);
    auto matrix2 = read_table("matrix2.dbf");
    EXPECT_TRUE(matrix2.fields.empty());
    EXPECT_EQ(matrix2.records.size(), static_cast<std::size_t>(c.titles) + 1);
    EXPECT_EQ(matrix2.write_counter, c.matrix2_counter);
  }
}

TEST_F(CosineTest, LabelsInBothNetworkFiles) {
  struct Case {
    const char* word;
    const char* label;
  } cases[] = {
      {"cell", "Cell"}, {"DNA", "Dna"}, {"mRNA", "Mrna"}, {"x", "X"}, {"[X]", "[x]"}, {"_abc", "_abc"},
      {"3D", "3D"}, {" lead", " lead"}, {"\xb3\xdd\xc7\xd1", "\xb3\xdd\xc7\xd1"}, {"Z\xdcRICH", "Z\xdcrich"},
      {"say\"x\"", "Say\"x\""}, {"\x7f" "AB", "\x7f" "ab"},
  };
  // A first byte from 65 to 127 is capitalised and the rest lowered: '[' (91) and byte 127
  // qualify, while '3', a blank, '_' already lower after it, and bytes above 127 leave the word as
  // it is.
  for (const Case& c : cases) EXPECT_EQ(word_label(c.word), c.label) << c.word;

  run("cell\nDNA\n lead\nsay\"x\"\n", "cell DNA\n");
  std::string dl = read_file("coocc.dat");
  EXPECT_NE(dl.find("\r\nLABELS:\r\nCell\r\nDna\r\n lead\r\nSay\"x\"\r\nDATA:\r\n"), std::string::npos);
  std::string pajek = read_file("cosine.dat");
  // " lead" is in no title, so its factors are 0, and the quotes inside say"x" are written as they
  // stand.
  EXPECT_NE(pajek.find("\r\n3 \" lead\" 0.0 0.0 0.0  x_fact 0 y_fact 0\r\n4 \"Say\"x\"\" 0.0"), std::string::npos);
  // The fourth word is in no title, so its cosines are 0; the file ends with four of them at nine
  // bytes each, blank included.
  EXPECT_EQ(pajek.substr(pajek.size() - 36), "0.000000 0.000000 0.000000 0.000000 ");
}

TEST_F(CosineTest, ASecondRunInTheSameDirectoryReplacesEverything) {
  run("cell\ncycle\ngrowth\n", "cell cycle growth\ncell\n");
  JobRun& second = run("cell\ncycle\n", "cell cycle\ncell growth\n");
  // cell counted 1 and 1 and cycle 1 and 0 give 1/√2 = 0.707107 in both off-diagonal cells.
  EXPECT_TRUE(second.shown(first_mean + "0.707"));
  const std::filesystem::path fixture = std::filesystem::path(VQ_SOURCE_DIR) / "tests/fixtures/cellcycle/expected";
  // Equality with the two-word fixture shows that nothing of the first run's three-word tables
  // survives.
  for (const char* name : {"matrix.dbf", "matrix2.dbf", "coocc.dbf", "cosine.dbf", "coocc.dat", "cosine.dat"})
    EXPECT_EQ(read_file(name), read_file(fixture / name)) << name;
  EXPECT_FALSE(std::filesystem::exists("temp.dbf"));
  EXPECT_FALSE(std::filesystem::exists("wftemp1.dbf"));
}

TEST_F(CosineTest, UnwritableNetworkFilesAreReportedAndTheRunGoesOn) {
  // A directory cannot be opened as a file, and a read-only cosine.dat cannot be rewritten; each
  // gives I/O error 101 and keeps what was there.
  std::filesystem::create_directory("coocc.dat");
  write_file("cosine.dat", "old");
  std::filesystem::permissions("cosine.dat", std::filesystem::perms::owner_read);
  JobRun& job = run("cell\ncycle\n", "cell cycle\n");
  ASSERT_EQ(job.console.errors.size(), 2u);
  EXPECT_EQ(job.console.errors[0].kind, ErrorKind::io);
  EXPECT_EQ(job.console.errors[0].code, 101);
  EXPECT_EQ(job.console.errors[0].text, "file open error;file '" + (dir.path() / "coocc.dat").string() + "'");
  EXPECT_EQ(job.console.errors[1].text, "file open error;file '" + (dir.path() / "cosine.dat").string() + "'");
  EXPECT_EQ(read_file("cosine.dat"), "old");
  // One title holding both words once gives cosine 1: the run still finishes its display and ends
  // with 0.
  EXPECT_TRUE(job.shown(first_mean + "1.000"));
  EXPECT_EQ(job.exit_code, 0);
}

}  // namespace
}  // namespace vq::pipeline
