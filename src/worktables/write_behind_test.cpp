// Writes that wait against writes made at once, where the disk refuses
// them: every failure must be shown at the operation where writing each
// record at once shows it, whatever the reason the disk refuses.  And room
// set aside for writes to wait in is given back by the end, whatever failed
// on the way.
#include "worktables/write_behind.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/disk_room.h"
#include "testing/file_size_limit.h"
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

// The text and the number: appended to a string, since GCC 12 at -O3
// takes a literal + std::string for an overlapping copy.
std::string numbered(std::string_view text, int number) {
  return std::string(text).append(std::to_string(number));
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

// The operations on a table of records_before records made first, with
// writes waiting or made at once, on a tmpfs of that many bytes: the errors
// shown after each operation, and every file of the disk afterwards, where
// none may hold room.  Empty when no tmpfs can be mounted.
struct OnSmallDisk {
  std::vector<std::size_t> shown;
  std::map<std::string, std::string> files;
};
std::optional<OnSmallDisk> on_small_disk(std::uint64_t bytes, int records_before,
                                         const std::vector<Operation>& operations, bool at_once) {
  testing::ScratchDir scratch;
  fs::path where = scratch.path() / "disk";
  fs::create_directory(where);
  testing::SmallDisk disk(where, bytes);
  if (!disk.mounted()) return std::nullopt;
  fs::current_path(where);
  make_table(records_before);
  OnSmallDisk outcome;
  outcome.shown = errors_after_each(operations, at_once);
  outcome.files = testing::directory_files(where);
  for (const std::string& problem : testing::files_holding_room(where)) ADD_FAILURE() << problem;
  fs::current_path(scratch.path());
  return outcome;
}

// vq's own writers outside the tables (the network files, the error
// report) take what the disk has left, asking for the room tables set
// aside as they meet the full disk.
void fill_the_disk(Table&) {
  int fd = ::open("filler", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  std::string block(4096, 'x');
  while (write_all(fd, block)) {
  }
  ::close(fd);
}

TEST(WaitingWritesRefused, AnotherWriterGetsTheRoomSetAsideButNotTheRecordsWaitingInIt) {
  // 70 records of 1,001 bytes: past 64 KiB, so the appends wait in room
  // set aside; the filler then takes the rest of the disk, and the last
  // appends find none.
  std::vector<Operation> operations;
  for (int r = 0; r < 20; ++r) {
    operations.push_back([](Table& t) { t.append_blank(); });
    operations.push_back([r](Table& t) { t.replace_text(0, numbered("waits ", r)); });
  }
  operations.push_back(fill_the_disk);
  for (int r = 0; r < 3; ++r) {
    operations.push_back([](Table& t) { t.append_blank(); });
    operations.push_back([r](Table& t) { t.replace_text(0, numbered("finds no room ", r)); });
  }
  std::optional<OnSmallDisk> waiting = on_small_disk(400 << 10, 70, operations, false);
  if (!waiting) GTEST_SKIP() << "cannot mount a tmpfs here (this needs root)";
  std::optional<OnSmallDisk> at_once = on_small_disk(400 << 10, 70, operations, true);
  ASSERT_TRUE(at_once);
  EXPECT_EQ(waiting->shown, at_once->shown);
  EXPECT_GT(at_once->shown.back(), 0u);
  EXPECT_EQ(waiting->files.at("filler").size(), at_once->files.at("filler").size());
  EXPECT_TRUE(waiting->files == at_once->files);
}

TEST(WaitingWritesRefused, ARecordPastTheSizeLimitIsRefusedWhenItIsWritten) {
  // The first write after the open makes the file pass the limit: no room
  // is set aside up to the limit for it to wait in.
  auto attempt = [](bool at_once) {
    testing::ScratchDir scratch;
    make_table(70);
    std::optional<testing::FileSizeLimit> limit;
    std::uint64_t size = fs::file_size("t.dbf");
    return errors_after_each({[](Table& t) { t.append_blank(); }, [](Table& t) { t.replace_text(0, "past"); },
                              [](Table& t) { t.append_blank(); }, [](Table& t) { t.replace_text(0, "after"); }},
                             at_once, [&] { limit.emplace(size + 500); });
  };
  std::vector<std::size_t> at_once = attempt(true);
  EXPECT_EQ(attempt(false), at_once);
  // The second append is refused, as the write before it failed; "after"
  // goes into the record that failed, whose write fails again at the close.
  EXPECT_EQ(at_once, (std::vector<std::size_t>{0, 0, 1, 1, 2}));
}

// Shows an error, then heals the device and writes a report of the error
// on a full disk, which asks for room back (as the error dialogue's Print
// can), and goes on.
class HealingDevice : public ErrorHandler {
 public:
  explicit HealingDevice(bool heals) : heals_(heals) {}
  ErrorAnswer on_error(const RunError& error) override {
    errors.push_back(error);
    if (heals_) {
      DiskFile::clear_injected_failure();
      ask_for_room_back();
    }
    return ErrorAnswer::ignore;
  }
  std::vector<RunError> errors;

 private:
  bool heals_;
};

TEST(WaitingWritesRefused, ADeviceErrorAmongWaitingRecordsEndsTheTableBeforeTheRecordItMet) {
  // Ten appends wait in room set aside after 70 records; the device fails
  // within the fourth of them.  One at a time, that record's write would
  // have failed and the appends after it been refused.  While its dialogue
  // is up, the records after it stay where they wait, whatever asks for
  // room back.
  for (bool heals : {false, true}) {
    SCOPED_TRACE(heals ? "the device heals and a report asks for room back" : "the device stays failed");
    testing::ScratchDir scratch;
    make_table(70);
    HealingDevice device(heals);
    {
      Workspace ws{device};
      ASSERT_TRUE(ws.use("t"));
      Table& t = *ws.current();
      for (int r = 71; r <= 80; ++r) {
        t.append_blank();
        t.replace_text(0, numbered("r", r));
      }
      DiskFile::inject_device_error(3 * 1001 + 500);
      t.write_waiting();
      EXPECT_EQ(t.record_count(), 74u);
      EXPECT_EQ(t.recno(), 74u);
      DiskFile::clear_injected_failure();
      ws.close_all();
    }
    ASSERT_EQ(device.errors.size(), 1u);
    EXPECT_EQ(title_line(device.errors[0]), "I/O error 103");
    EXPECT_EQ(device.errors[0].text, "file write error;file '" + scratch.path().string() + "/t.dbf'");
    std::string bytes = testing::read_file("t.dbf");
    ASSERT_EQ(bytes.size(), 65 + 73 * 1001u);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[4]), 73);
    EXPECT_EQ(bytes.substr(65 + 72 * 1001, 4), " r73");
  }
}

TEST(RoomTracked, ASettingAsideRefusedForAnotherReasonGivesBackWhatTheFileHolds) {
  // The table holds room after its first appends past 64 KiB; the disk then
  // refuses more for a reason other than a lack of space.
  for (int error : {EIO, EPERM}) {
    SCOPED_TRACE(std::strerror(error));
    std::vector<Operation> operations;
    auto append = [](Table& t) {
      t.append_blank();
      t.replace_text(0, "grows");
    };
    for (int r = 0; r < 5; ++r) operations.push_back(append);
    operations.push_back([error](Table&) { DiskFile::inject_set_aside_failure(error); });
    for (int r = 0; r < 80; ++r) operations.push_back(append);
    operations.push_back([](Table&) {
      EXPECT_EQ(testing::files_holding_room("."), std::vector<std::string>{});
      DiskFile::clear_injected_failure();
    });
    std::optional<OnSmallDisk> waiting = on_small_disk(1 << 20, 70, operations, false);
    if (!waiting) GTEST_SKIP() << "cannot mount a tmpfs here (this needs root)";
    std::optional<OnSmallDisk> at_once = on_small_disk(1 << 20, 70, operations, true);
    ASSERT_TRUE(at_once);
    EXPECT_TRUE(waiting->files == at_once->files);
    EXPECT_EQ(waiting->shown.back(), 0u);
    EXPECT_EQ(waiting->files.at("t.dbf").size(), 65 + 155 * 1001u);
  }
}

TEST(RoomTracked, AFileWhoseCutFailedKeepsItsRoomUntilACutSucceeds) {
  // The table holds room for its waiting appends when a cut of its file
  // fails: the room stays the table's, and the close gives it back
  // (on_small_disk fails the test for any room held after it).
  std::vector<Operation> appends(5, [](Table& t) { t.append_blank(); });
  struct Case {
    const char* what;
    Operation cut_fails;
    std::size_t errors;
  } cases[] = {
      {"as another writer asks for room back",
       [](Table&) {
         DiskFile::inject_cut_failure();
         EXPECT_FALSE(ask_for_room_back());
         EXPECT_NE(testing::files_holding_room("."), std::vector<std::string>{});
       },
       0},
      {"as the file is cut to the records its header counts, after a device error",
       [](Table& t) {
         DiskFile::inject_device_error(500);
         t.write_waiting();
         DiskFile::clear_injected_failure();
         DiskFile::inject_cut_failure();
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Operation> operations = appends;
    operations.push_back(c.cut_fails);
    std::optional<OnSmallDisk> outcome = on_small_disk(1 << 20, 70, operations, false);
    if (!outcome) GTEST_SKIP() << "cannot mount a tmpfs here (this needs root)";
    EXPECT_EQ(outcome->shown.back(), c.errors);
  }
}

TEST(RoomTracked, ATableClosedWhileItsCutFailsLeavesNothingForTheNextFullDiskToReach) {
  // The table holds room for its waiting appends when it is closed, and
  // the cuts that give the room back fail: as the table lets go of its
  // file, and as the file is parked.  Its file object is gone once the
  // workspace is: a writer that finds the disk full afterwards must not
  // reach it (the sanitizer build sees any such reach).
  testing::ScratchDir scratch;
  make_table(70);
  RecordingErrors recorded;
  {
    Workspace ws{recorded};
    ASSERT_TRUE(ws.use("t"));
    for (int r = 0; r < 5; ++r) ws.current()->append_blank();
    if (testing::files_holding_room(".").empty()) GTEST_SKIP() << "this file system sets no room aside";
    DiskFile::inject_cut_failure(2);
    ws.close_all();
  }
  DiskFile::clear_injected_failure();
  // Both cuts failed: the closed file keeps its room, which nothing can
  // give back now.
  EXPECT_NE(testing::files_holding_room("."), std::vector<std::string>{});
  EXPECT_FALSE(ask_for_room_back());
  EXPECT_TRUE(recorded.errors.empty());
  EXPECT_EQ(fs::file_size("t.dbf"), 65 + 75 * 1001u);
}

}  // namespace
}  // namespace vq::worktables
