// The break key confirmed at any moment of a run: the run ends with 0 and
// every table left agrees with its header.  The scripted console polls for
// the break key where the terminal does, before every statement of the job,
// so a sweep over the polls of a whole run reaches every stage.
#include <gtest/gtest.h>

#include <filesystem>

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

}  // namespace
}  // namespace vq::pipeline
