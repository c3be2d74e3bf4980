// Files with a spot the disk cannot read: the read that meets it shows I/O
// error 102 naming the file, once, at the record or line it failed in, as
// reading a record or a line at a time would.  What was read whole before
// it is kept as the file holds it, what lies after it is read again, and a
// table is never rewritten from what could not be read.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/text.h"
#include "testing/bad_spot.h"
#include "testing/recording_errors.h"
#include "testing/scratch_dir.h"
#include "worktables/create.h"
#include "worktables/table.h"
#include "worktables/text_import.h"
#include "worktables/workspace.h"

namespace vq::worktables {
namespace {

using testing::BadSpot;
using testing::read_file;
using testing::RecordingErrors;
using testing::ScratchDir;

// Records the errors, and what `look` says of the moment each was shown.
class ErrorsAt : public RecordingErrors {
 public:
  std::function<std::uint32_t()> look;
  std::vector<std::uint32_t> at;
  ErrorAnswer on_error(const RunError& error) override {
    at.push_back(look ? look() : 0);
    return RecordingErrors::on_error(error);
  }
};

void expect_read_error(const RecordingErrors& errors, const ScratchDir& dir, const std::string& file) {
  ASSERT_EQ(errors.errors.size(), 1u);
  EXPECT_EQ(title_line(errors.errors[0]), "I/O error 102");
  EXPECT_EQ(errors.errors[0].text, "file read error;file '" + (dir.path() / file).string() + "'");
}

// Table t of C 10 records "1", "2", ... (11 bytes each, after a 65-byte
// header), the ones in `deleted` marked deleted.
void make_numbered_table(std::uint32_t records, const std::vector<std::uint32_t>& deleted = {}) {
  RecordingErrors errors;
  Workspace ws{errors};
  ASSERT_TRUE(create_table(ws, "t", {{"c", "C", 10, 0}}));
  ASSERT_TRUE(ws.use("t"));
  Table& t = *ws.current();
  for (std::uint32_t r = 1; r <= records; ++r) {
    t.append_blank();
    t.replace_text(0, std::to_string(r));
  }
  for (std::uint32_t r : deleted) {
    t.go_to(r);
    t.mark_deleted();
  }
  ws.close_all();
  ASSERT_TRUE(errors.errors.empty());
}

constexpr std::uint64_t record_at(std::uint32_t record) { return 65 + (record - 1) * 11u; }

TEST(ReadFailsInATable, APassShowsTheFailureAtTheRecordItIsInAndReadsOnAfterIt) {
  // A pass reads ahead in large blocks: the first one runs into the bad
  // spot, three bytes into record 1,500.
  ScratchDir dir;
  make_numbered_table(2000);
  ErrorsAt errors;
  Workspace ws{errors};
  ASSERT_TRUE(ws.use("t"));
  Table& t = *ws.current();
  errors.look = [&t] { return t.recno(); };
  std::vector<std::string> values;
  {
    BadSpot spot("t.dbf", record_at(1500) + 3, record_at(1500) + 5);
    for (t.go_top(); !t.eof(); t.skip()) values.emplace_back(alltrim(t.field_bytes(0)));
  }
  ws.close_all();
  expect_read_error(errors, dir, "t.dbf");
  EXPECT_EQ(errors.at, std::vector<std::uint32_t>{1500});
  // Ignored: the record read blank, whole; every other as the file holds it.
  std::vector<std::string> expected;
  for (std::uint32_t r = 1; r <= 2000; ++r) expected.push_back(r == 1500 ? "" : std::to_string(r));
  EXPECT_EQ(values, expected);
}

TEST(ReadFailsInATable, AHeaderThatCannotBeReadIsNotCalledBroken) {
  // In its first 32 bytes, or in the field descriptors after them, which
  // are read when the file has changed since it was last open.
  for (std::uint64_t from : {8, 40}) {
    SCOPED_TRACE(from);
    ScratchDir dir;
    make_numbered_table(3);
    std::filesystem::last_write_time("t.dbf", std::filesystem::last_write_time("t.dbf") - std::chrono::hours(1));
    RecordingErrors errors;
    Workspace ws{errors};
    {
      BadSpot spot("t.dbf", from, from + 1);
      EXPECT_FALSE(ws.use("t"));
    }
    expect_read_error(errors, dir, "t.dbf");
    EXPECT_EQ(ws.current(), nullptr);
  }
}

TEST(ReadFailsInATable, PackingLeavesTheTableAsItWasAndAbortEndsWithTwo) {
  // With a deleted record the pack writes a new file; without, it rewrites
  // only the header: a record it cannot read stops either.  The deleted
  // record is in the first block read, the bad spot in the second.
  for (bool with_deleted : {true, false}) {
    for (ErrorAnswer answer : {ErrorAnswer::ignore, ErrorAnswer::abort}) {
      SCOPED_TRACE(std::string(with_deleted ? "a record deleted" : "none deleted") +
                   (answer == ErrorAnswer::abort ? ", Abort" : ", Ignore"));
      ScratchDir dir;
      make_numbered_table(30000, with_deleted ? std::vector<std::uint32_t>{7} : std::vector<std::uint32_t>{});
      std::string before = read_file("t.dbf");
      RecordingErrors errors;
      errors.answers = {answer};
      int exit_code = 0;
      {
        Workspace ws{errors};
        ASSERT_TRUE(ws.use("t"));
        BadSpot spot("t.dbf", record_at(25000), record_at(25001));
        try {
          ws.current()->pack();
        } catch (const JobEnd& end) {
          exit_code = end.exit_code;
        }
        ws.close_all();
      }
      expect_read_error(errors, dir, "t.dbf");
      EXPECT_EQ(exit_code, answer == ErrorAnswer::abort ? 2 : 0);
      EXPECT_FALSE(std::filesystem::exists("t.dbf.pack"));
      EXPECT_TRUE(read_file("t.dbf") == before);
    }
  }
}

TEST(ReadFailsInATable, ACopyInBlocksShowsTheFailureOnceAndCopiesTheRecordsAfterIt) {
  // Numeric records are copied a block at a time; the bad spot is in the
  // middle of record 1,000 of 3,000.
  ScratchDir dir;
  {
    RecordingErrors made;
    Workspace ws{made};
    ASSERT_TRUE(create_table(ws, "m", {{"a", "N", 5, 0}, {"b", "N", 5, 0}}));
    ASSERT_TRUE(ws.use("m"));
    Table& m = *ws.current();
    for (int r = 1; r <= 3000; ++r) {
      m.append_blank();
      m.replace_number(0, r);
      m.replace_number(1, r % 7);
    }
    ws.close_all();
  }
  ErrorsAt errors;
  Workspace ws{errors};
  ASSERT_TRUE(ws.use("m"));
  Table& source = *ws.current();
  errors.look = [&source] { return source.recno(); };
  {
    BadSpot spot("m.dbf", 97 + 999 * 11 + 4, 97 + 999 * 11 + 6);
    ASSERT_TRUE(copy_table(ws, "m2"));
  }
  ws.close_all();
  expect_read_error(errors, dir, "m.dbf");
  EXPECT_EQ(errors.at, std::vector<std::uint32_t>{1000});
  ASSERT_TRUE(ws.use("m2"));
  Table& copy = *ws.current();
  ASSERT_EQ(copy.record_count(), 3000u);
  for (std::uint32_t r = 1; r <= 3000; ++r) {
    copy.go_to(r);
    double a = r == 1000 ? 0 : r;
    double b = r == 1000 ? 0 : r % 7;
    ASSERT_EQ(copy.field_number(0), a) << "record " << r;
    ASSERT_EQ(copy.field_number(1), b) << "record " << r;
  }
}

TEST(ReadFailsInAnImport, TheFailureIsShownAtTheLineItIsInAndThatLineIsNotTaken) {
  // 5,000 lines of 10 bytes; the bad spot is within line 3,001.
  for (ErrorAnswer answer : {ErrorAnswer::ignore, ErrorAnswer::abort}) {
    SCOPED_TRACE(answer == ErrorAnswer::abort ? "Abort" : "Ignore");
    ScratchDir dir;
    std::string text;
    for (int line = 1; line <= 5000; ++line) text += "line " + std::string(4 - std::to_string(line).size(), '0') +
                                                    std::to_string(line) + '\n';
    testing::write_file("in.txt", text);
    ErrorsAt errors;
    errors.answers = {answer};
    int exit_code = 0;
    {
      Workspace ws{errors};
      ASSERT_TRUE(create_table(ws, "t", {{"vq", "C", 20, 0}}));
      ASSERT_TRUE(ws.use("t"));
      errors.look = [&ws] { return ws.current()->record_count(); };
      try {
        BadSpot spot("in.txt", 3000 * 10 + 7, 3000 * 10 + 8);
        append_from_text(ws, "in.txt");
      } catch (const JobEnd& end) {
        exit_code = end.exit_code;
      }
      ws.close_all();
    }
    expect_read_error(errors, dir, "in.txt");
    EXPECT_EQ(errors.at, std::vector<std::uint32_t>{3000});
    EXPECT_EQ(exit_code, answer == ErrorAnswer::abort ? 2 : 0);
    // The table holds the 3,000 lines before it, whole.
    std::string bytes = read_file("t.dbf");
    ASSERT_EQ(bytes.size(), 65 + 3000 * 21u);
    EXPECT_EQ(bytes.substr(4, 4), std::string("\xb8\x0b\0\0", 4));
    EXPECT_EQ(bytes.substr(65 + 2999 * 21, 21), " line 3000           ");
  }
}

}  // namespace
}  // namespace vq::worktables
