// Whole runs on a disk that fills up at some point of the run: from then on
// every write that makes a table or index file longer fails (a full disk),
// or every write at all (a disk that has gone).  Whatever the user answers,
// the failure is shown (I/O error 103 naming the file), Abort ends the run
// with 2 and Ignore lets it go on to its end, and every table left behind is
// a whole file that agrees with its header.
#include <gtest/gtest.h>

#include <filesystem>

#include "testing/job_case.h"
#include "worktables/disk_file.h"

namespace vq::pipeline {
namespace {

namespace fs = std::filesystem;

const fs::path mixed = fs::path(VQ_SOURCE_DIR) / "tests" / "fixtures" / "mixed" / "input";

struct DiskFillsUp {
  DiskFillsUp(std::uint64_t after_bytes, bool growth_only) {
    worktables::DiskFile::inject_write_failure(after_bytes, growth_only);
  }
  ~DiskFillsUp() { worktables::DiskFile::clear_injected_failure(); }
};

TEST(DiskFull, AnyMomentAnyAnswerLeavesWellFormedTables) {
  // Past the last byte a run of the mixed fixture writes, so the sweep also
  // meets every table's last writes and closes.
  constexpr std::uint64_t beyond_the_run = 40000;
  for (std::uint64_t after = 0; after < beyond_the_run; after += 503) {
    for (bool growth_only : {true, false})
    for (ErrorAnswer answer : {ErrorAnswer::abort, ErrorAnswer::ignore}) {
      SCOPED_TRACE(std::string(growth_only ? "full" : "every write fails") + " after " + std::to_string(after) +
                   " bytes, answer " + (answer == ErrorAnswer::abort ? "Abort" : "Ignore"));
      testing::ScratchDir dir;
      fs::copy(mixed, ".");
      testing::WholeJob whole;
      for (int i = 0; i < 100000; ++i) whole.console.error_answers.push_back(answer);
      int exit_code;
      {
        DiskFillsUp full(after, growth_only);
        exit_code = whole.run();
      }
      const auto& errors = whole.console.errors;
      if (!errors.empty()) {
        EXPECT_EQ(title_line(errors[0]), "I/O error 103");
        EXPECT_TRUE(errors[0].text.starts_with("file write error;file '" + dir.path().string() + "/"))
            << errors[0].text;
      }
      if (answer == ErrorAnswer::abort) {
        // Closing the tables after the Abort may meet the full disk again:
        // that is shown too.
        EXPECT_EQ(exit_code, errors.empty() ? 0 : 2);
      } else {
        EXPECT_EQ(exit_code, 0);
        EXPECT_TRUE(whole.reached_the_closing_display());
      }
      for (const std::string& problem : testing::directory_problems(false)) ADD_FAILURE() << problem;
    }
  }
}

TEST(DiskFull, InARunOfManyTitlesTheTablesStayWhole) {
  // 400 titles of 1,024 word columns: `matrix` grows by 2 MB, enough for
  // writes that wait in memory during the count loop to go out in parts, so
  // the disk also fills up in the middle of such a part.
  std::string text;
  for (int t = 1; t <= 400; ++t)
    text += "Title " + std::to_string(t) + ": w" + std::to_string(t % 1024 + 1) + " and w" +
            std::to_string((t * 7) % 1024 + 1) + "\n";
  for (std::uint64_t after = 0; after < 6'000'000; after += 487'000) {
    for (bool growth_only : {true, false})
    for (ErrorAnswer answer : {ErrorAnswer::abort, ErrorAnswer::ignore}) {
      SCOPED_TRACE(std::string(growth_only ? "full" : "every write fails") + " after " + std::to_string(after) +
                   " bytes, answer " + (answer == ErrorAnswer::abort ? "Abort" : "Ignore"));
      testing::ScratchDir dir;
      testing::write_file("words.txt", testing::numbered_words(1024));
      testing::write_file("text.txt", text);
      testing::JobRun run("words");
      for (int i = 0; i < 100000; ++i) run.console.error_answers.push_back(answer);
      {
        DiskFillsUp full(after, growth_only);
        run.go();
      }
      EXPECT_FALSE(run.console.errors.empty());
      EXPECT_EQ(run.exit_code, answer == ErrorAnswer::abort ? 2 : 0);
      for (const std::string& problem : testing::directory_problems(false)) ADD_FAILURE() << problem;
    }
  }
}

}  // namespace
}  // namespace vq::pipeline
