// Writes that wait against writes made at once, where the disk refuses
// them: every failure must be shown at the operation where writing each
// record at once shows it, whatever the reason the disk refuses.
#include "worktables/write_behind.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "testing/recording_errors.h"
#include "testing/scratch_dir.h"
#include "testing/small_disk.h"
#include "testing/writes_at_once.h"
#include "worktables/create.h"
#include "worktables/table.h"
#include "worktables/workspace.h"

namespace vq::worktables {
namespace {

namespace fs = std::filesystem;
using testing::RecordingErrors;

using Operation = std::function<void(Table&)>;

// Opens the table t, makes the operations on it and closes it, all with
// every error ignored; returns how many errors had been shown after each
// operation, the close last.  `before` runs before the open.
std::vector<std::size_t> errors_after_each(const std::vector<Operation>& operations, bool at_once,
                                           const std::function<void()>& before = [] {}) {
  testing::WritesAtOnce reference(at_once);
  RecordingErrors recorded;
  Workspace ws{recorded};
  before();
  std::vector<std::size_t> shown;
  if (!ws.use("t")) return shown;
  Table& t = *ws.current();
  for (const Operation& operation : operations) {
    operation(t);
    shown.push_back(recorded.errors.size());
  }
  ws.close_all();
  shown.push_back(recorded.errors.size());
  return shown;
}

void make_table(int records) {
  RecordingErrors recorded;
  Workspace ws{recorded};
  ASSERT_TRUE(create_table(ws, "t", {{"c", "C", 1000, 0}}));
  ASSERT_TRUE(ws.use("t"));
  for (int r = 0; r < records; ++r) ws.current()->append_blank();
  ws.close_all();
  ASSERT_TRUE(recorded.errors.empty());
}

// Rewrites of records that stay current for a while, a deletion mark and
// appends: record writes of each kind.
const std::vector<Operation> rewrites_and_appends = {
    [](Table& t) { t.go_top(); },
    [](Table& t) { t.replace_text(0, "first"); },
    [](Table& t) { t.skip(); },
    [](Table& t) { t.replace_text(0, "second"); },
    [](Table& t) { t.skip(); },
    [](Table& t) { t.mark_deleted(); },
    [](Table& t) { t.append_blank(); },
    [](Table& t) { t.replace_text(0, "third"); },
    [](Table& t) { t.append_blank(); },
};

TEST(WaitingWritesRefused, ATableOpenOnlyForReadingHasEachWriteRefusedWhenItIsMade) {
  testing::ScratchDir scratch;
  make_table(3);
  fs::permissions("t.dbf", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  std::vector<std::size_t> waiting = errors_after_each(rewrites_and_appends, false);
  std::vector<std::size_t> at_once = errors_after_each(rewrites_and_appends, true);
  EXPECT_EQ(waiting, at_once);
  ASSERT_FALSE(at_once.empty());
  EXPECT_GT(at_once[2], 0u);  // the first rewrite, as the table moves off it
}

TEST(WaitingWritesRefused, RoomIsNotBelievedInOnceAnotherProgramCutTheFile) {
  // The table grows on a small disk and is closed; another program cuts its
  // file at its own length, which frees whatever lay beyond it, and fills
  // the disk.  Opened again, the table's appends have no room to wait in.
  testing::ScratchDir scratch;
  fs::path where = scratch.path() / "disk";
  fs::create_directory(where);
  auto attempt = [&](bool at_once) {
    testing::SmallDisk disk(where, 512 << 10);
    if (!disk.mounted()) return std::vector<std::size_t>{};
    fs::current_path(where);
    make_table(40);
    auto fill_the_disk = [] {
      ::truncate("t.dbf", static_cast<off_t>(fs::file_size("t.dbf")));
      std::FILE* filler = std::fopen("filler", "wb");
      std::string block(4096, 'x');
      while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
      }
      std::fclose(filler);
    };
    std::vector<std::size_t> shown = errors_after_each(
        {[](Table& t) { t.append_blank(); }, [](Table& t) { t.replace_text(0, "more"); },
         [](Table& t) { t.append_blank(); }},
        at_once, fill_the_disk);
    fs::current_path(scratch.path());
    return shown;
  };
  std::vector<std::size_t> waiting = attempt(false);
  if (waiting.empty()) GTEST_SKIP() << "cannot mount a tmpfs here (this needs root)";
  std::vector<std::size_t> at_once = attempt(true);
  EXPECT_EQ(waiting, at_once);
  ASSERT_EQ(at_once.size(), 4u);
  EXPECT_GT(at_once[2], 0u);  // the first append's write, as the second comes
}

TEST(WaitingWritesRefused, AClosedTableGivesBackTheRoomSetAsideForIt) {
  testing::ScratchDir scratch;
  fs::path where = scratch.path() / "disk";
  fs::create_directory(where);
  testing::SmallDisk disk(where, 4 << 20);
  if (!disk.mounted()) GTEST_SKIP() << disk.refusal();
  fs::current_path(where);
  make_table(300);
  EXPECT_EQ(testing::files_holding_room(where), std::vector<std::string>{});
  fs::current_path(scratch.path());
}

}  // namespace
}  // namespace vq::worktables
