/*
 * Drives LineOutput through a fixture that records console lines and errors, checking printer file
 * bytes, errors 101 and 103 with full paths, and that printer output stays off after a failure.
 */
#include "common/line_output.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/recording_errors.h"
#include "testing/scratch_dir.h"

namespace vq {
namespace {

namespace fs = std::filesystem;
using testing::read_file;

struct Printer {
  testing::RecordingErrors errors;
  std::vector<std::string> console;
  LineOutput output{errors, [this](std::string_view text) { console.emplace_back(text); }};
};

TEST(LineOutput, LinesReachThePrinterFileAsCrLfAndText) {
  testing::ScratchDir dir;
  Printer p;
  p.output.set_printer(true);
  p.output.set_console(false);
  p.output.set_printer_target("a.dat");
  p.output.line("DL");
  p.output.line();
  p.output.set_printer(false);
  p.output.line("not printed");
  // Each line begins with CR LF, so the empty line adds only CR LF, the file has no final line
  // end, and the line sent with printer off adds nothing.
  EXPECT_EQ(read_file("a.dat"), "\r\nDL\r\n");
  EXPECT_TRUE(p.console.empty());
  EXPECT_TRUE(p.errors.errors.empty());
}

TEST(LineOutput, ATargetThatCannotBeMadeRaises101WithItsFullPath) {
  testing::ScratchDir dir;
  testing::write_file("locked.dat", "kept");
  fs::permissions("locked.dat", fs::perms::owner_read);
  fs::create_directory("folder.dat");
  // The locked file fails the is_read_only check and the directory fails open, so both raise 101.
  for (const char* name : {"locked.dat", "folder.dat"}) {
    SCOPED_TRACE(name);
    Printer p;
    p.output.set_printer(true);
    p.output.set_printer_target(name);
    // The failed target left printer output off, so this line raises nothing more.
    p.output.line("lost");
    ASSERT_EQ(p.errors.errors.size(), 1u);
    EXPECT_EQ(title_line(p.errors.errors[0]), "I/O error 101");
    EXPECT_EQ(p.errors.errors[0].text, "file open error;file '" + (dir.path() / name).string() + "'");
  }
  EXPECT_EQ(read_file("locked.dat"), "kept");
}

// A full disk: the first line that cannot be written is reported once, and
// the file is given up as it stands.
TEST(LineOutput, ALineThatCannotBeWrittenIsReportedOnceAndTheFileGivenUp) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  testing::ScratchDir dir;
  // Writes through this link fail for want of room, so the first line raises 103.
  fs::create_symlink("/dev/full", "full.dat");
  Printer p;
  p.output.set_printer(true);
  p.output.set_printer_target("full.dat");
  p.output.line("one");
  p.output.line("two");
  ASSERT_EQ(p.errors.errors.size(), 1u);
  EXPECT_EQ(title_line(p.errors.errors[0]), "I/O error 103");
  EXPECT_EQ(p.errors.errors[0].text, "file write error;file '" + (dir.path() / "full.dat").string() + "'");

  // The next target works again.
  p.output.set_printer(true);
  p.output.set_printer_target("b.dat");
  p.output.line("three");
  EXPECT_EQ(read_file("b.dat"), "\r\nthree");
  EXPECT_EQ(p.errors.errors.size(), 1u);
}

}  // namespace
}  // namespace vq
