// The break key confirmed at any moment of a run: the run ends with 0 and
// every table left agrees with its header.  The scripted console polls for
// the break key where the terminal does, before every statement of the job,
// so a sweep over the polls of a whole run reaches every stage.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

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

TEST(BreakKey, InTheMiddleOfATitlesCountsTheWordsBeforeItAreWritten) {
  // A word's count is one statement, with the look for the break key before
  // it: a break there leaves the title's record with the counts of the words
  // before it and blanks after them.
  auto run_with_break = [](long poll) {
    testing::ScratchDir dir;
    testing::write_file("words.txt", testing::numbered_words(5));
    testing::write_file("text.txt", "w1 w2\nw3 w4 w5 w5\n");
    testing::JobRun run("words");
    run.console.break_at_poll = poll;
    run.go();
    return std::pair{run.console.polls, testing::read_table("matrix.dbf")};
  };
  long polls = run_with_break(0).first;
  std::set<std::size_t> partial_rows_seen;
  for (long poll = 1; poll <= polls; ++poll) {
    SCOPED_TRACE("break at poll " + std::to_string(poll));
    auto [_, matrix] = run_with_break(poll);
    if (matrix.records.empty()) continue;
    const std::vector<std::string>& last = matrix.records.back();
    std::size_t written = 0;
    while (written < last.size() && last[written] != "     ") ++written;
    for (std::size_t k = written; k < last.size(); ++k) EXPECT_EQ(last[k], "     ") << "word " << k + 1;
    if (written > 0 && written < last.size()) partial_rows_seen.insert(written);
  }
  EXPECT_EQ(partial_rows_seen, (std::set<std::size_t>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace vq::pipeline
