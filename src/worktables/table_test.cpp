#include "worktables/table.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "common/text.h"
#include "testing/file_size_limit.h"
#include "testing/recording_errors.h"
#include "testing/scratch_dir.h"
#include "testing/table_fixture.h"
#include "worktables/create.h"
#include "worktables/workspace.h"

namespace vq::worktables {
namespace {

using testing::read_file;
using testing::RecordingErrors;
using testing::ScratchDir;

std::uint8_t byte_at(const std::string& file, std::size_t offset) {
  return static_cast<std::uint8_t>(read_file(file)[offset]);
}

void set_byte(const std::string& file, std::size_t offset, std::uint8_t value) {
  std::string bytes = read_file(file);
  bytes[offset] = static_cast<char>(value);
  testing::write_file(file, bytes);
}

std::string descriptor(const std::string& name, char type, std::uint8_t b16, std::uint8_t b17) {
  std::string d(32, '\0');
  d.replace(0, name.size(), name);
  d[11] = type;
  d[16] = static_cast<char>(b16);
  d[17] = static_cast<char>(b17);
  return d;
}

std::string date_bytes() {
  Date d = today();
  return {static_cast<char>(d.year - 1900), static_cast<char>(d.month), static_cast<char>(d.day)};
}

class TableTest : public testing::TableFixture {};

TEST_F(TableTest, NewTableHasHeaderDescriptorsAndTerminatorOnly) {
  make({{"vq", "C", 999, 0}, {"varname", "C", 10, 0}, {"nd", "N", 5, 0}});
  ws.close_all();
  std::string expected = std::string("\x03", 1) + date_bytes() + std::string(4, '\0') +
                         std::string("\x81\x00\xF7\x03", 4) + std::string(19, '\0') + "\x01" +
                         descriptor("VQ", 'C', 0xE7, 0x03) + descriptor("VARNAME", 'C', 10, 0) +
                         descriptor("ND", 'N', 5, 0) + "\x0D";
  EXPECT_EQ(read_file("t.dbf"), expected);
  EXPECT_EQ(expected.size(), 129u);
}

TEST_F(TableTest, WriteCounterFollowsTheWritesOfEachSpan) {
  struct Case {
    std::uint8_t start;
    int records;          // each an append and one replacement
    bool trailing_append; // one more append without replacement
    std::uint8_t expected;
  } cases[] = {
      {1, 3, false, 7},      // six record writes
      {250, 5, false, 6},    // 260 mod 256 = 4, and 4 <= 10
      {255, 0, true, 2},     // one write
      {1, 150, false, 47},   // 300 writes count as 46
      {1, 0, false, 1},      // nothing written: the header stays as it was
  };
  for (const Case& c : cases) {
    make({{"n", "N", 5, 0}});
    ws.close_area();
    set_byte("t.dbf", 31, c.start);
    ASSERT_TRUE(ws.use("t"));
    Table& t = *ws.current();
    for (int i = 0; i < c.records; ++i) {
      t.append_blank();
      t.replace_number(0, i);
    }
    if (c.trailing_append) t.append_blank();
    ws.close_area();
    EXPECT_EQ(byte_at("t.dbf", 31), c.expected) << int(c.start) << " " << c.records;
    std::filesystem::remove("t.dbf");
  }
}

TEST_F(TableTest, HeaderWriteStampsDateAndCountButOnlyWhenSomethingWasWritten) {
  Table& t = make({{"n", "N", 5, 0}});
  t.append_blank();
  t.replace_number(0, 42);
  ws.close_area();
  std::string bytes = read_file("t.dbf");
  EXPECT_EQ(bytes.substr(1, 3), date_bytes());
  EXPECT_EQ(bytes[4], 1);
  EXPECT_EQ(bytes.substr(bytes.size() - 6), "    42");

  // An old date stays when the table is only read.
  set_byte("t.dbf", 1, 113);
  std::string before = read_file("t.dbf");
  ASSERT_TRUE(ws.use("t"));
  ws.current()->go_to(1);
  EXPECT_EQ(ws.current()->field_number(0), 42.0);
  ws.current()->go_to(1);
  ws.close_all();
  EXPECT_EQ(read_file("t.dbf"), before);
}

TEST_F(TableTest, DeletionMarksCountEveryTime) {
  Table& t = make({{"n", "N", 5, 0}});
  t.append_blank();  // 1
  t.mark_deleted();  // 2
  t.mark_deleted();  // 3
  t.go_to(1);        // nothing pending
  ws.close_area();
  EXPECT_EQ(byte_at("t.dbf", 31), 4);
  EXPECT_EQ(read_file("t.dbf").back(), ' ');
  EXPECT_EQ(read_file("t.dbf")[read_file("t.dbf").size() - 6], '*');
}

TEST_F(TableTest, GoingToTheCurrentRecordWritesAModifiedRecordOnce) {
  // A million cell writes each followed by a go-to of the current record count
  // one record write apiece, while the file sees the record once.
  Table& t = make({{"a", "N", 6, 0}, {"b", "N", 6, 0}});
  t.append_blank();                       // 1
  t.go_to(1);
  for (int i = 0; i < 10; ++i) {
    t.replace_number(static_cast<std::size_t>(i % 2), i);
    t.go_to(1);                           // 10 more
  }
  ws.close_area();
  EXPECT_EQ(byte_at("t.dbf", 31), 12);
  EXPECT_EQ(read_file("t.dbf").substr(97), "      8     9");
}

TEST_F(TableTest, AbortKeepsTheFailedFieldButWritesEarlierReplacements) {
  Table& t = make({{"a", "N", 5, 0}, {"b", "N", 5, 0}});
  t.append_blank();
  t.replace_number(1, 7);
  t.go_to(1);
  t.replace_number(0, 3);
  errors.answers.push_back(ErrorAnswer::abort);
  EXPECT_THROW(t.replace_number(1, 123456), JobEnd);
  ws.close_all();
  EXPECT_EQ(read_file("t.dbf").substr(97), "     3    7");
  EXPECT_EQ(byte_at("t.dbf", 31), 4);
}

TEST_F(TableTest, PackKeepsLiveRecordsInOrderWithAFreshHeader) {
  Table& t = make({{"n", "N", 5, 0}});
  for (int i = 1; i <= 5; ++i) {
    t.append_blank();
    t.replace_number(0, i);
  }
  t.go_to(2);
  t.mark_deleted();
  t.go_to(4);
  t.mark_deleted();
  t.pack();
  EXPECT_EQ(t.record_count(), 3u);
  EXPECT_EQ(t.recno(), 1u);
  EXPECT_EQ(t.write_counter(), 1);
  ws.close_area();
  std::string bytes = read_file("t.dbf");
  EXPECT_EQ(bytes.substr(65), "     1     3     5");
  EXPECT_EQ(bytes[4], 3);
  EXPECT_EQ(bytes[31], 1);
  EXPECT_EQ(bytes.substr(1, 3), date_bytes());
}

// With nothing to remove the file stays where it is, but it must end up as
// a packed copy would: a fresh header (date, count, write counter 1, the
// other bytes of the first 32 cleared), the descriptors as they were, and
// nothing after the records.
TEST_F(TableTest, PackingWithNothingDeletedLeavesWhatAFreshCopyWouldHold) {
  Table& t = make({{"n", "N", 5, 0}});
  for (int i = 1; i <= 3; ++i) {
    t.append_blank();
    t.replace_number(0, i);
  }
  ws.close_all();
  std::string before = read_file("t.dbf");
  before[1] = 99;    // an old date
  before[29] = 0x57;  // a byte other programs use
  before[31] = 7;
  testing::write_file("t.dbf", before + "\x1a");
  ASSERT_TRUE(ws.use("t"));
  Table& again = *ws.current();
  again.pack();
  EXPECT_EQ(again.record_count(), 3u);
  EXPECT_EQ(again.recno(), 1u);
  EXPECT_EQ(again.write_counter(), 1);
  EXPECT_EQ(again.field_number(0), 1);
  ws.close_all();
  std::string expected = before;
  expected.replace(1, 3, date_bytes());
  expected[29] = 0;
  expected[31] = 1;
  EXPECT_EQ(read_file("t.dbf"), expected);
  EXPECT_TRUE(errors.errors.empty());
}

TEST_F(TableTest, PackingEveryRecordAwayLeavesTheHeaderAlone) {
  Table& t = make({{"n", "N", 5, 0}});
  for (int i = 0; i < 3; ++i) t.append_blank();
  for (std::uint32_t r = 1; r <= 3; ++r) {
    t.go_to(r);
    t.mark_deleted();
  }
  t.pack();
  EXPECT_TRUE(t.eof());
  ws.close_area();
  std::string bytes = read_file("t.dbf");
  EXPECT_EQ(bytes.size(), 65u);
  EXPECT_EQ(bytes[4], 0);
  EXPECT_EQ(bytes[31], 1);
}

TEST_F(TableTest, MovesEndOfFileAndBlankReads) {
  Table& t = make({{"c", "C", 3, 0}, {"n", "N", 4, 1}});
  EXPECT_TRUE(t.eof());
  t.append_blank();
  t.replace_text(0, "ab");
  t.replace_number(1, 2.25);
  t.append_blank();
  t.go_top();
  EXPECT_EQ(t.field_bytes(0), "ab ");
  EXPECT_EQ(t.field_value(1).value, 2.3);
  EXPECT_EQ(t.field_value(1).decimals, 1);
  t.skip();
  t.skip();
  EXPECT_TRUE(t.eof());
  EXPECT_EQ(t.recno(), 3u);
  EXPECT_EQ(t.field_bytes(0), "   ");
  t.go_to(99);
  EXPECT_TRUE(t.eof());
  t.go_bottom();
  EXPECT_EQ(t.recno(), 2u);
  EXPECT_EQ(t.find_field(" N "), 1);
  EXPECT_EQ(t.find_field("x"), -1);
}

TEST_F(TableTest, EveryWayOfMovingReadsTheRecordsAsWritten) {
  // Enough records for several read-ahead chunks, each with its own text.
  Table& t = make({{"c", "C", 900, 0}});
  const std::uint32_t count = 1000;
  auto text = [](std::uint32_t r) { return "record " + std::to_string(r); };
  for (std::uint32_t r = 1; r <= count; ++r) {
    t.append_blank();
    t.replace_text(0, text(r));
  }
  ws.close_area();
  struct Step {
    const char* move;  // "goto", "skip", "top", "bottom", "write"
    std::int64_t n;
  };
  const std::vector<Step> script = {
      {"top", 0},   {"skip", 1},   {"skip", 1},  {"skip", 1},  {"goto", 700}, {"skip", 1},
      {"skip", 1},  {"skip", 1},   {"goto", 5},  {"write", 0}, {"skip", 1},   {"skip", -1},
      {"goto", 4},  {"skip", 1},   {"skip", 1},  {"skip", 300}, {"bottom", 0}, {"skip", -1},
      {"goto", 6},  {"write", 0},  {"goto", 7},  {"goto", 6},  {"top", 0},    {"skip", 5}};
  ASSERT_TRUE(ws.use("t"));
  Table& u = *ws.current();
  std::vector<std::string> expected(count + 1);
  for (std::uint32_t r = 1; r <= count; ++r) expected[r] = text(r);
  for (const Step& step : script) {
    std::string move = step.move;
    if (move == "goto") u.go_to(static_cast<std::uint32_t>(step.n));
    if (move == "skip") u.skip(step.n);
    if (move == "top") u.go_top();
    if (move == "bottom") u.go_bottom();
    if (move == "write") {
      expected[u.recno()] = "changed " + std::to_string(u.recno());
      u.replace_text(0, expected[u.recno()]);
    }
    EXPECT_EQ(alltrim(u.field_bytes(0)), expected[u.recno()]) << move << " " << step.n << " at " << u.recno();
  }
  ws.close_area();
  ASSERT_TRUE(ws.use("t"));
  Table& v = *ws.current();
  for (std::uint32_t r : {5u, 6u, 4u}) {
    v.go_to(r);
    EXPECT_EQ(alltrim(v.field_bytes(0)), expected[r]);
  }
}

TEST_F(TableTest, AReopenedTableIsTheFileAsItNowStands) {
  // Closing keeps the structure and the descriptor for the next open; that
  // must never hide what happened to the file in between.
  struct Case {
    const char* change;
  } cases[] = {{"recreate"}, {"remove"}, {"replace"}, {"read-only"}, {"header"}};
  for (const Case& c : cases) {
    make({{"a", "N", 5, 0}});
    ws.current()->append_blank();
    ws.current()->replace_number(0, 42);
    ws.close_area();
    ASSERT_TRUE(ws.use("t"));  // parked and cached once more, unchanged
    ws.close_area();
    std::string change = c.change;
    if (change == "recreate") {
      std::filesystem::remove("t.dbf");
      ASSERT_TRUE(create_table(ws, "t", {{"b", "N", 5, 0}}));
    } else if (change == "remove") {
      std::filesystem::remove("t.dbf");
    } else if (change == "replace") {
      // Another file of the same size and layout takes the name.
      make({{"z", "N", 5, 0}}, "u");
      ws.current()->append_blank();
      ws.close_area();
      std::filesystem::rename("u.dbf", "t.dbf");
    } else if (change == "read-only") {
      std::filesystem::permissions("t.dbf", std::filesystem::perms::owner_read);
    } else {
      set_byte("t.dbf", 31, 200);
    }
    std::size_t errors_before = errors.errors.size();
    bool opened = ws.use("t");
    if (change == "remove") {
      EXPECT_FALSE(opened);
      EXPECT_EQ(errors.errors.size(), errors_before + 1);
    } else {
      ASSERT_TRUE(opened) << change;
      Table& t = *ws.current();
      EXPECT_EQ(t.field(0).name, change == "recreate" ? "B" : change == "replace" ? "Z" : "A") << change;
      if (change == "header") {
        EXPECT_EQ(t.write_counter(), 200);
      }
      if (change == "read-only") {
        t.go_top();
        t.replace_number(0, 7);
        ws.close_area();
        EXPECT_GT(errors.errors.size(), errors_before) << "a read-only table cannot be written";
        std::filesystem::permissions("t.dbf", std::filesystem::perms::owner_all);
      }
    }
    ws.close_all();
    std::filesystem::remove("t.dbf");
  }
}

TEST_F(TableTest, WritesWaitingInALoopAreSeenByEveryOtherOpenAndReachTheFile) {
  // The loop's own table written once per round and closed, as the job's
  // per-title loops do; meanwhile the same file is opened under another
  // name, and opened afresh beside the open one.
  make({{"n", "N", 5, 0}});
  ws.close_area();
  auto values = [&](const char* name) {
    std::vector<std::string> seen;
    if (!ws.use(name)) return seen;
    Table& t = *ws.current();
    for (t.go_top(); !t.eof(); t.skip()) seen.emplace_back(alltrim(t.field_bytes(0)));
    return seen;
  };
  {
    Workspace::KeepClosedTables keep(ws);
    for (int i = 1; i <= 3; ++i) {
      ASSERT_TRUE(ws.use("t"));
      ws.current()->append_blank();
      ws.current()->replace_number(0, i);
      ws.close_area();
    }
    ws.select(2);
    EXPECT_EQ(values("./t.dbf"), (std::vector<std::string>{"1", "2", "3"}));
    ws.close_area();
    ws.select(1);
    ASSERT_TRUE(ws.use("t"));
    ws.current()->append_blank();
    ws.current()->replace_number(0, 4);
    ws.close_area();
    ASSERT_TRUE(ws.use("t"));
    ws.select(2);
    EXPECT_EQ(values("./t.dbf"), (std::vector<std::string>{"1", "2", "3", "4"}));
  }
  ws.close_all();
  std::string bytes = read_file("t.dbf");
  ASSERT_EQ(bytes.size(), 65 + 4 * 6u);
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[4]), 4);
  EXPECT_EQ(bytes.substr(65), "     1     2     3     4");
  EXPECT_TRUE(errors.errors.empty());
}

TEST_F(TableTest, TheSameFileOpenInTwoAreasSeesEachWriteInTheOrderMade) {
  // Outside any loop that keeps tables: the writes of one area wait while
  // it goes forward, and the other area reads and writes the same records
  // meanwhile.
  Table& t = make({{"c", "C", 10, 0}});
  for (int r = 0; r < 3; ++r) {
    t.append_blank();
    t.replace_text(0, "old");
  }
  ws.close_all();
  ws.select(1);
  ASSERT_TRUE(ws.use("t"));
  ws.select(2);
  ASSERT_TRUE(ws.use("t"));
  Table& a = *ws.table_in(1);
  Table& b = *ws.table_in(2);
  a.go_to(2);
  a.replace_text(0, "a2");
  a.go_to(3);
  b.go_to(2);
  EXPECT_EQ(alltrim(b.field_bytes(0)), "a2");
  b.go_to(3);
  b.replace_text(0, "b3");
  b.skip();
  a.replace_text(0, "a3");
  a.skip();
  // Area 1 closes first; its write of record 3 came after area 2's.
  ws.close_all();
  std::string bytes = read_file("t.dbf");
  ASSERT_EQ(bytes.size(), 65 + 3 * 11u);
  EXPECT_EQ(bytes.substr(65), " old        a2         a3        ");
  EXPECT_TRUE(errors.errors.empty());
}

TEST_F(TableTest, TableWithoutFieldsHasOneByteRecords) {
  Table& t = make({});
  t.append_blank();
  ws.close_area();
  std::string bytes = read_file("t.dbf");
  EXPECT_EQ(bytes.size(), 34u);
  EXPECT_EQ(bytes[8], 33);
  EXPECT_EQ(bytes[10], 1);
  EXPECT_EQ(bytes[32], '\x0D');
  EXPECT_EQ(bytes[33], ' ');
}

TEST_F(TableTest, AppendingPastTwoGigabytesIsRefused) {
  make({{"c", "C", 65000, 0}});
  ws.close_area();
  // Claim as many records as fit below 2 GB, in a sparse file.
  std::uint32_t records = static_cast<std::uint32_t>((dbf::max_file_size - 65) / 65001);
  std::string bytes = read_file("t.dbf");
  put_u32(reinterpret_cast<std::uint8_t*>(&bytes[4]), records);
  testing::write_file("t.dbf", bytes);
  std::filesystem::resize_file("t.dbf", 65 + std::uint64_t{records} * 65001);
  ASSERT_TRUE(ws.use("t"));
  EXPECT_FALSE(ws.current()->append_blank());
  ASSERT_EQ(errors.errors.size(), 1u);
  EXPECT_EQ(errors.errors[0].code, 104);
  EXPECT_EQ(errors.errors[0].text, "Limit of 2GB reached, try SET LARGEFILE ON");
  EXPECT_EQ(ws.current()->record_count(), records);
  ws.close_all();
  EXPECT_EQ(std::filesystem::file_size("t.dbf"), 65 + std::uint64_t{records} * 65001);
}

TEST_F(TableTest, AliasesAndAreas) {
  make({{"n", "N", 5, 0}});
  ws.select(2);
  ASSERT_TRUE(ws.use("t"));
  ws.select(3);
  ASSERT_TRUE(ws.use(" t.dbf "));
  EXPECT_EQ(ws.alias_of(1), "T");
  EXPECT_EQ(ws.alias_of(2), "T_1");
  EXPECT_EQ(ws.alias_of(3), "T_2");
  EXPECT_EQ(ws.lowest_free_area(), 4);
  EXPECT_TRUE(ws.is_open("t"));
  ws.close_all();
  EXPECT_EQ(ws.current_area(), 3);
  EXPECT_EQ(ws.lowest_free_area(), 1);
}

TEST_F(TableTest, OpeningAMissingOrBrokenTableRaisesAnError) {
  EXPECT_FALSE(ws.use("missing"));
  ASSERT_EQ(errors.errors.size(), 1u);
  EXPECT_EQ(errors.errors[0].kind, ErrorKind::io);
  EXPECT_EQ(errors.errors[0].code, 101);
  testing::write_file("junk.dbf", "not a table at all, not at all, not at all");
  EXPECT_FALSE(ws.use("junk"));
  EXPECT_EQ(errors.errors.size(), 2u);
  EXPECT_EQ(ws.current(), nullptr);
}

TEST_F(TableTest, AFailedWriteIsReportedNotSwallowed) {
  Table& t = make({{"n", "N", 5, 0}});
  t.append_blank();
  DiskFile::inject_write_failure(0);
  ws.close_all();
  DiskFile::clear_injected_failure();
  ASSERT_FALSE(errors.errors.empty());
  EXPECT_EQ(errors.errors[0].kind, ErrorKind::io);
  EXPECT_NE(errors.errors[0].text.find("t.dbf'"), std::string::npos);
}

// A table of one C 10 field: header 65 bytes, records 11.  Three records are
// appended, each written when the next append or the close moves on; then
// the disk fills up or goes after `budget` more bytes.
TEST_F(TableTest, AfterFailedWritesTheFileHoldsExactlyWhatItsHeaderCounts) {
  struct Case {
    const char* what;
    std::uint64_t budget;
    bool growth_only;
    ErrorAnswer answer;
    std::uint32_t records;  // what the closed file holds and its header counts
  } cases[] = {
      {"full before the first record", 0, true, ErrorAnswer::ignore, 0},
      {"full within the second record", 16, true, ErrorAnswer::ignore, 1},
      {"full within the second record, Abort", 16, true, ErrorAnswer::abort, 1},
      {"full after the third record", 33, true, ErrorAnswer::ignore, 3},
      {"gone within the second record: the header stays", 16, false, ErrorAnswer::ignore, 0},
      {"gone within the second record, Abort", 16, false, ErrorAnswer::abort, 0},
      {"gone before the header", 33, false, ErrorAnswer::ignore, 0},
      {"gone within the header, Abort: its count reached the disk", 33 + 8, false, ErrorAnswer::abort, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir scratch;
    RecordingErrors recorded;
    recorded.answers.push_back(c.answer);
    Workspace area{recorded};
    ASSERT_TRUE(create_table(area, "t", {{"c", "C", 10, 0}}));
    ASSERT_TRUE(area.use("t"));
    Table& t = *area.current();
    DiskFile::inject_write_failure(c.budget, c.growth_only);
    try {
      for (int r = 0; r < 3; ++r) {
        t.append_blank();
        t.replace_text(0, "word");
      }
      area.close_all();
    } catch (const JobEnd& end) {
      EXPECT_EQ(end.exit_code, 2);
      area.close_all();
    }
    DiskFile::clear_injected_failure();
    std::string bytes = read_file("t.dbf");
    EXPECT_EQ(bytes.size(), 65 + 11 * c.records);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[4]), c.records);
    EXPECT_EQ(recorded.errors.empty(), c.budget == 33 && c.growth_only);
  }
}

// Rewrites of records 1 and 2 wait together; the rewrite of record 4 lands
// beside neither.  With the disk gone and every error ignored, each record
// write is still tried and reported on its own, as one write at a time
// would: records 1, 2 and 4, then the header.
TEST_F(TableTest, ARewriteFurtherOnIsStillTriedWhenTheWritesBeforeItFail) {
  Table& t = make({{"c", "C", 10, 0}});
  for (int r = 0; r < 4; ++r) t.append_blank();
  ws.close_all();
  RecordingErrors recorded;
  recorded.answers.assign(8, ErrorAnswer::ignore);
  Workspace area{recorded};
  ASSERT_TRUE(area.use("t"));
  Table& u = *area.current();
  DiskFile::inject_write_failure(0);
  for (std::uint32_t r : {1u, 2u, 4u}) {
    u.go_to(r);
    u.replace_text(0, "word");
  }
  area.close_all();
  DiskFile::clear_injected_failure();
  EXPECT_EQ(recorded.errors.size(), 4u);
}

// Five records appended and filled, then closed, on a disk that fills up
// after `budget` bytes of records (one is 11 bytes).  The same operations
// with what waits written out after each of them make one-record writes;
// waiting writes must not change what the user is shown nor what the file
// holds, its write counter included: a record that makes the file longer
// waits only in room the disk has set aside, so the failure comes at the
// write that made it.
// The disk's end comes two ways: a full disk (as tests make it), and the
// limit on a file's size set for the process, which the real system call
// meets.
TEST(WaitingWrites, OnAFullDiskTheyShowAndLeaveWhatOneRecordWritesWould) {
  struct Outcome {
    std::string bytes;
    std::size_t errors = 0;
    int exit_code = 0;
  };
  auto run = [](std::uint64_t budget, bool size_limit, ErrorAnswer answer, bool one_at_a_time) {
    ScratchDir scratch;
    RecordingErrors recorded;
    recorded.answers.push_back(answer);
    Workspace area{recorded};
    EXPECT_TRUE(create_table(area, "t", {{"c", "C", 10, 0}}));
    EXPECT_TRUE(area.use("t"));
    Table& t = *area.current();
    Outcome outcome;
    std::optional<testing::FileSizeLimit> limit;
    if (size_limit)
      limit.emplace(65 + budget);
    else
      DiskFile::inject_write_failure(budget, true);
    try {
      for (int r = 0; r < 5; ++r) {
        t.append_blank();
        if (one_at_a_time) t.write_waiting();
        t.replace_text(0, "word");
        if (one_at_a_time) t.write_waiting();
      }
      area.close_all();
    } catch (const JobEnd& end) {
      outcome.exit_code = end.exit_code;
      area.close_all();
    }
    DiskFile::clear_injected_failure();
    limit.reset();
    outcome.bytes = read_file("t.dbf");
    outcome.errors = recorded.errors.size();
    return outcome;
  };
  for (bool size_limit : {false, true})
    for (std::uint64_t budget : {0, 16, 30, 44})
      for (ErrorAnswer answer : {ErrorAnswer::ignore, ErrorAnswer::abort}) {
        SCOPED_TRACE(std::to_string(budget) + (size_limit ? " bytes to the size limit" : " bytes to a full disk") +
                     (answer == ErrorAnswer::abort ? ", Abort" : ", Ignore"));
        Outcome waiting = run(budget, size_limit, answer, false);
        Outcome one_by_one = run(budget, size_limit, answer, true);
        EXPECT_EQ(waiting.errors, one_by_one.errors);
        EXPECT_GT(waiting.errors, 0u);
        EXPECT_EQ(waiting.exit_code, one_by_one.exit_code);
        EXPECT_TRUE(waiting.bytes == one_by_one.bytes);
      }
}

TEST_F(TableTest, ATableOnlyReadKeepsEveryByteEvenPastItsRecords) {
  make({{"c", "C", 10, 0}}).append_blank();
  ws.close_all();
  // Another program's end-of-file byte after the records.
  std::string bytes = read_file("t.dbf") + "\x1a";
  testing::write_file("t.dbf", bytes);
  ASSERT_TRUE(ws.use("t"));
  ws.current()->go_bottom();
  ws.close_all();
  EXPECT_EQ(read_file("t.dbf"), bytes);
}

TEST_F(TableTest, AFailedCreationOrPackLeavesNoFileBehind) {
  for (ErrorAnswer answer : {ErrorAnswer::ignore, ErrorAnswer::abort}) {
    ScratchDir scratch;
    RecordingErrors recorded;
    recorded.answers = {answer, answer};
    Workspace area{recorded};
    DiskFile::inject_write_failure(10);
    try {
      EXPECT_FALSE(create_table(area, "t", {{"c", "C", 10, 0}}));
    } catch (const JobEnd&) {
    }
    DiskFile::clear_injected_failure();
    EXPECT_FALSE(std::filesystem::exists("t.dbf"));

    ASSERT_TRUE(create_table(area, "t", {{"c", "C", 10, 0}}));
    ASSERT_TRUE(area.use("t"));
    Table& t = *area.current();
    t.append_blank();
    t.append_blank();
    t.mark_deleted();
    t.go_top();
    DiskFile::inject_write_failure(10);
    try {
      t.pack();
    } catch (const JobEnd&) {
    }
    DiskFile::clear_injected_failure();
    area.close_all();
    EXPECT_FALSE(std::filesystem::exists("t.dbf.pack"));
    EXPECT_EQ(read_file("t.dbf").size(), 65 + 2 * 11u);
  }
}

TEST_F(TableTest, APackedCopyThatCannotTakeTheTablesNameLeavesTheTableAsItWas) {
  for (ErrorAnswer answer : {ErrorAnswer::ignore, ErrorAnswer::abort}) {
    SCOPED_TRACE(answer == ErrorAnswer::abort ? "Abort" : "Ignore");
    ScratchDir scratch;
    RecordingErrors recorded;
    recorded.answers = {answer};
    Workspace area{recorded};
    ASSERT_TRUE(create_table(area, "t", {{"c", "C", 10, 0}}));
    ASSERT_TRUE(area.use("t"));
    Table& t = *area.current();
    for (const char* text : {"one", "two", "three"}) {
      t.append_blank();
      t.replace_text(0, text);
    }
    t.go_to(2);
    t.mark_deleted();
    DiskFile::inject_replace_failure();
    int exit_code = 0;
    try {
      t.pack();
      EXPECT_EQ(t.record_count(), 3u);
      t.go_to(2);
      EXPECT_TRUE(t.deleted());
    } catch (const JobEnd& end) {
      exit_code = end.exit_code;
    }
    area.close_all();
    EXPECT_EQ(exit_code, answer == ErrorAnswer::abort ? 2 : 0);
    ASSERT_EQ(recorded.errors.size(), 1u);
    EXPECT_EQ(title_line(recorded.errors[0]), "I/O error 103");
    EXPECT_EQ(recorded.errors[0].text, "file write error;file '" + scratch.path().string() + "/t.dbf'");
    EXPECT_FALSE(std::filesystem::exists("t.dbf.pack"));
    std::string bytes = read_file("t.dbf");
    ASSERT_EQ(bytes.size(), 65 + 3 * 11u);
    EXPECT_EQ(bytes[4], 3);
    EXPECT_EQ(bytes.substr(65), " one       *two        three     ");
  }
}

}  // namespace
}  // namespace vq::worktables
