// The break key confirmed at any moment of a run: the run ends with 0 and
// every table left agrees with its header.  The scripted console polls for
// the break key where the terminal does, before every statement of the job,
// so a sweep over the polls of a whole run reaches every stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "common/text.h"
#include "testing/job_case.h"

namespace vq::pipeline {
namespace {

namespace fs = std::filesystem;

const fs::path mixed = fs::path(VQ_SOURCE_DIR) / "tests" / "fixtures" / "mixed" / "input";

TEST(BreakKey, AtAnyPollTheRunEndsWith0AndWholeTables) {
  long polls_in_a_run = 0;
  {
    testing::ScratchDir dir;
    fs::copy(mixed, ".");
    testing::WholeJob whole;
    ASSERT_EQ(whole.run(), 0);
    polls_in_a_run = whole.console.polls;
  }
  ASSERT_GT(polls_in_a_run, 100);
  for (long poll = 1; poll <= polls_in_a_run; ++poll) {
    SCOPED_TRACE("break at poll " + std::to_string(poll) + " of " + std::to_string(polls_in_a_run));
    testing::ScratchDir dir;
    fs::copy(mixed, ".");
    testing::WholeJob whole;
    whole.console.break_at_poll = poll;
    EXPECT_EQ(whole.run(), 0);
    EXPECT_TRUE(whole.console.errors.empty());
    for (const std::string& problem : testing::directory_problems(false)) ADD_FAILURE() << problem;
  }
}

TEST(BreakKey, InTheMiddleOfARowTheCellsBeforeItAreWritten) {
  // A word's count in `matrix`, and a cell of `cosine`, is one statement
  // with the look for the break key before it: a break there leaves the row
  // with the cells before it written and blanks after them.
  auto run_with_break = [](long poll) {
    testing::ScratchDir dir;
    testing::write_file("words.txt", testing::numbered_words(5));
    testing::write_file("text.txt", "w1 w2\nw3 w4 w5 w5\n");
    testing::JobRun run("words");
    run.console.break_at_poll = poll;
    run.go();
    return std::tuple{run.console.polls, testing::read_table("matrix.dbf"), testing::read_table("cosine.dbf")};
  };
  // How many cells of the last row with any are written; every cell after
  // them, in that row and the rows below, must be blank.
  auto written_in_last_row = [](const testing::TableContents& table) {
    std::size_t last = table.records.size();
    while (last > 0 && std::all_of(table.records[last - 1].begin(), table.records[last - 1].end(),
                                   [](const std::string& cell) { return alltrim(cell).empty(); }))
      --last;
    if (last == 0) return std::size_t{0};
    const std::vector<std::string>& row = table.records[last - 1];
    std::size_t written = 0;
    while (written < row.size() && !alltrim(row[written]).empty()) ++written;
    for (std::size_t k = written; k < row.size(); ++k) EXPECT_TRUE(alltrim(row[k]).empty()) << "cell " << k + 1;
    return written;
  };
  long polls = std::get<0>(run_with_break(0));
  std::set<std::size_t> matrix_partial, cosine_partial;
  for (long poll = 1; poll <= polls; ++poll) {
    SCOPED_TRACE("break at poll " + std::to_string(poll));
    auto [_, matrix, cosine] = run_with_break(poll);
    std::size_t in_matrix = written_in_last_row(matrix);
    if (in_matrix > 0 && in_matrix < 5) matrix_partial.insert(in_matrix);
    std::size_t in_cosine = written_in_last_row(cosine);
    if (in_cosine > 0 && in_cosine < 5) cosine_partial.insert(in_cosine);
  }
  EXPECT_EQ(matrix_partial, (std::set<std::size_t>{1, 2, 3, 4}));
  EXPECT_EQ(cosine_partial, (std::set<std::size_t>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace vq::pipeline
