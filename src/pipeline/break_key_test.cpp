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
#include "worktables/disk_file.h"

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

// The break key confirmed at one poll, and from that moment on every write
// fails, as on a disk that has just gone: the tables are then closed on the
// way out, and their last writes fail.
class BreakOnAGoneDisk final : public BreakKey {
 public:
  explicit BreakOnAGoneDisk(long at_poll) : at_poll_(at_poll) {}
  ~BreakOnAGoneDisk() override { worktables::DiskFile::clear_injected_failure(); }
  void poll() override {
    if (++polls != at_poll_) return;
    worktables::DiskFile::inject_write_failure(0);
    throw JobEnd{0};
  }
  long polls = 0;

 private:
  long at_poll_;
};

TEST(BreakKey, AbortWhileTheTablesAreClosedAfterTheBreakEndsWith2) {
  // The break key alone ends the run with 0; an Abort on a write that fails
  // while the tables are closed after it is still an Abort, and ends it with 2.
  auto run = [](long poll, ErrorAnswer answer) {
    testing::ScratchDir dir;
    testing::write_file("words.txt", "cell\ncycle\n");
    testing::write_file("text.txt", "cell cycle\ncell growth\n");
    console::ScriptedConsole console;
    console.answers.push_back("words");
    console.error_answers.push_back(answer);
    BreakOnAGoneDisk break_key(poll);
    Session session{console, break_key};
    worktables::Workspace ws{console};
    LineOutput output{console, [&console](std::string_view text) { console.write_line(text); }};
    Job job{session, console, ws, output};
    int exit_code = run_to_end(job);
    worktables::DiskFile::clear_injected_failure();
    std::vector<std::string> problems = testing::directory_problems(false);
    return std::tuple{exit_code, console.errors, break_key.polls, problems};
  };
  long polls_in_a_run = std::get<2>(run(0, ErrorAnswer::abort));
  ASSERT_GT(polls_in_a_run, 100);
  int breaks_with_a_failed_close = 0;
  for (long poll = 1; poll <= polls_in_a_run; ++poll) {
    for (ErrorAnswer answer : {ErrorAnswer::abort, ErrorAnswer::ignore}) {
      SCOPED_TRACE("break at poll " + std::to_string(poll) + (answer == ErrorAnswer::abort ? ", Abort" : ", Ignore"));
      auto [exit_code, errors, polls, problems] = run(poll, answer);
      if (!errors.empty()) {
        EXPECT_EQ(title_line(errors[0]), "I/O error 103");
        if (answer == ErrorAnswer::abort) ++breaks_with_a_failed_close;
      }
      EXPECT_EQ(exit_code, answer == ErrorAnswer::abort && !errors.empty() ? 2 : 0);
      for (const std::string& problem : problems) ADD_FAILURE() << problem;
    }
  }
  // Many moments of a run leave a write for the close.
  EXPECT_GT(breaks_with_a_failed_close, 10);
}

}  // namespace
}  // namespace vq::pipeline
