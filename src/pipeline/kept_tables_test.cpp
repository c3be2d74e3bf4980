// The stages that open and close tables once per title keep them open in
// between and let their writes wait; none of that may show in the files.
// Each run here is made twice, once with tables kept and once with every
// close writing at once, and the two directories must hold the same bytes:
// at the end of a run large enough for the waiting writes to go out in
// several parts, and wherever the break key ends a run.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "testing/job_case.h"
#include "worktables/workspace.h"

namespace vq::pipeline {
namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;

Files files_here() {
  Files files;
  for (const auto& entry : fs::directory_iterator("."))
    files[entry.path().filename().string()] = testing::read_file(entry.path());
  return files;
}

struct KeepingAllowed {
  explicit KeepingAllowed(bool allowed) { worktables::Workspace::KeepClosedTables::allow(allowed); }
  ~KeepingAllowed() { worktables::Workspace::KeepClosedTables::allow(true); }
};

// Runs the job on the inputs, with tables kept or not; returns the exit
// code and every file the run leaves.
std::pair<int, Files> run_on(const Files& inputs, bool keeping, long break_at_poll = 0) {
  testing::ScratchDir dir;
  for (const auto& [name, bytes] : inputs) testing::write_file(name, bytes);
  KeepingAllowed allowed(keeping);
  testing::JobRun run("words");
  run.console.break_at_poll = break_at_poll;
  run.go();
  return {run.exit_code, files_here()};
}

void expect_same_files(const Files& kept, const Files& written_at_once) {
  ASSERT_EQ(kept.size(), written_at_once.size());
  for (const auto& [name, bytes] : written_at_once) {
    auto it = kept.find(name);
    ASSERT_NE(it, kept.end()) << name;
    EXPECT_TRUE(it->second == bytes) << name << " differs";
  }
}

TEST(KeptTables, ALargeRunLeavesTheSameBytes) {
  // 1,100 titles of 1,024 word columns: `matrix` grows by 5.6 MB and `title`
  // is rewritten over 1.1 MB, so the waiting writes go out in several parts.
  Files inputs{{"words.txt", testing::numbered_words(1024)}};
  std::string text;
  for (int t = 1; t <= 1100; ++t) {
    text += "Title " + std::to_string(t) + ": w" + std::to_string(t % 1024 + 1) + " and w" +
            std::to_string((t * 7) % 1024 + 1) + " (w" + std::to_string((t * 13) % 50 + 1) + ")\r\n";
  }
  inputs["text.txt"] = text;
  auto [kept_exit, kept] = run_on(inputs, true);
  auto [plain_exit, plain] = run_on(inputs, false);
  EXPECT_EQ(kept_exit, 0);
  EXPECT_EQ(plain_exit, 0);
  expect_same_files(kept, plain);
}

TEST(KeptTables, TheBreakKeyAtAnyPollLeavesTheSameBytes) {
  const fs::path mixed = fs::path(VQ_SOURCE_DIR) / "tests" / "fixtures" / "mixed" / "input";
  Files inputs;
  for (const auto& entry : fs::directory_iterator(mixed))
    inputs[entry.path().filename().string()] = testing::read_file(entry.path());
  long polls = 0;
  {
    testing::ScratchDir dir;
    for (const auto& [name, bytes] : inputs) testing::write_file(name, bytes);
    testing::JobRun run("words");
    run.go();
    polls = run.console.polls;
  }
  ASSERT_GT(polls, 100);
  for (long poll = 1; poll <= polls; poll += 3) {
    SCOPED_TRACE("break at poll " + std::to_string(poll));
    auto [kept_exit, kept] = run_on(inputs, true, poll);
    auto [plain_exit, plain] = run_on(inputs, false, poll);
    EXPECT_EQ(kept_exit, plain_exit);
    expect_same_files(kept, plain);
  }
}

}  // namespace
}  // namespace vq::pipeline
