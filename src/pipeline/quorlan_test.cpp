// Whole runs of the job in a scratch directory, with a scripted console, each
// file compared byte for byte with the bytes worked out by hand in
// tests/fixtures/<case>/expected.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "common/line_output.h"
#include "console/scripted_console.h"
#include "pipeline/stages.h"
#include "testing/job_run.h"
#include "testing/scratch_dir.h"
#include "worktables/dbf_layout.h"

namespace vq::pipeline {
namespace {

namespace fs = std::filesystem;
using testing::read_file;

// VQ_SOURCE_DIR must be defined by the build; every fixture directory holds input and expected.
const fs::path fixtures = fs::path(VQ_SOURCE_DIR) / "tests" / "fixtures";

// getline drops each newline; a last line without one is still kept, and empty text gives no
// lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// File names only, sorted, from the current directory, which the ScratchDir makes the scratch one;
// the FILES list must be sorted the same way to compare equal.
std::vector<std::string> directory_listing() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class WholeRun : public ::testing::TestWithParam<const char*> {};

// The listing must equal FILES exactly, so any extra file left behind fails the case.
TEST_P(WholeRun, LeavesEveryFileByteForByte) {
  fs::path fixture = fixtures / GetParam();
  testing::ScratchDir dir;
  fs::copy(fixture / "input", ".");
  testing::JobRun run;
  run.go();
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(run.console.errors.empty());

  std::vector<std::string> expected_files = lines_of(read_file(fixture / "expected" / "FILES"));
  EXPECT_EQ(directory_listing(), expected_files);
  for (const std::string& name : expected_files) {
    fs::path expected = fixture / "expected" / name;
    // A file with no expected copy must be unchanged from the input it was copied from.
    if (!fs::exists(expected)) expected = fixture / "input" / name;
    EXPECT_EQ(read_file(name), read_file(expected)) << name;
  }
  std::vector<std::string> screen = lines_of(read_file(fixture / "expected" / "screen.txt"));
  // screen.txt must hold exactly two lines, shown at row 10 and row 11, column 10.
  ASSERT_EQ(screen.size(), 2u);
  EXPECT_TRUE(run.shown("at:10,10:" + screen[0])) << screen[0];
  EXPECT_TRUE(run.shown("at:11,10:" + screen[1])) << screen[1];
  EXPECT_EQ(run.console.log.back(), "clear_row:15,10");
}

// Index 0 is quorlan's clear, 1 to 21 the banner, so the slice below starts at 22 with the wait
// for a key.
TEST(Dialogue, TheScreensBeforeTheRunInTheirOrder) {
  testing::ScratchDir dir;
  fs::copy(fixtures / "cellcycle" / "input", ".");
  testing::JobRun run;
  run.go();
  const auto& log = run.console.log;
  ASSERT_GE(log.size(), 43u);
  EXPECT_EQ(log[0], "clear");
  EXPECT_EQ(log[1].substr(0, 5), "line:");
  EXPECT_EQ(log[3], "line:         The maximum number of different words is 1024.");
  EXPECT_EQ(log[21], "line:         ");
  std::vector<std::string> expected = {
      "wait_key",
      "clear",
      "line:",
      "line:",
      "line:             The file-extension .TXT is obligatory ! ",
      "line:             Other file-extensions will lead to a program abort. ",
      "line:",
      "line:",
      "accept:     Name of file with words (default is words.txt)  ? ",
      "line:",
      "clear",
      "line:",
      "line:",
      "line:",
      "line:",
      "line:",
      "line:      !  !   DON'T  TOUCH  !                                     !  ! ",
      "line:      !  !                                                     !  ! ",
      "line:      !  !   The computer is executing VQ.EXE                  !  ! ",
      "line:      !  !                                                     !  ! ",
      "line:      !  !   This programme may take a bit of time             !  ! ",
      "line:      !  !   You may Escape at any time with Alt - C           !  ! ",
      "line:",
      "line:",
      "line:",
      "line:",
      "clear",
  };
  EXPECT_EQ(std::vector<std::string>(log.begin() + 22, log.begin() + 22 + static_cast<long>(expected.size())),
            expected);
}

TEST(Dialogue, TheBreakKeyEndsTheRunWithEveryTableClosed) {
  for (long poll : {1L, 40L, 200L, 400L, 1000L}) {
    testing::ScratchDir dir;
    fs::copy(fixtures / "mixed" / "input", ".");
    testing::JobRun run;
    run.console.break_at_poll = poll;
    run.go();
    EXPECT_EQ(run.exit_code, 0);
    for (const auto& entry : fs::directory_iterator(".")) {
      if (entry.path().extension() != ".dbf") continue;
      std::string bytes = read_file(entry.path());
      ASSERT_GE(bytes.size(), 33u) << entry.path();
      // The header length (bytes 8-9), record length (10-11) and the low two bytes of the record
      // count (4-5) are read little-endian; for example words.dbf with header 97, records of 311
      // and two records must be 719 bytes.
      std::size_t header = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
      std::size_t record = static_cast<unsigned char>(bytes[10]) | static_cast<unsigned char>(bytes[11]) << 8;
      std::size_t count = static_cast<unsigned char>(bytes[4]) | static_cast<unsigned char>(bytes[5]) << 8;
      EXPECT_EQ(bytes.size(), header + count * record) << entry.path() << " poll " << poll;
    }
  }
}

// Each name is a directory under tests/fixtures run through LeavesEveryFileByteForByte.
INSTANTIATE_TEST_SUITE_P(Fixtures, WholeRun, ::testing::Values("cellcycle", "oneword", "notitles", "nowords", "mixed"));

}  // namespace
}  // namespace vq::pipeline
