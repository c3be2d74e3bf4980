/*
 * Tests how a table's fields take and give back values: numeric overflow reports and blank fields,
 * character values cut at their width, the list of fields that read as nonzero, and a row of
 * counts written in one call. Each test builds a table, works on its current record, and checks
 * the field bytes together with the errors the recording handler kept.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/recording_errors.h"
#include "testing/scratch_dir.h"
#include "testing/table_fixture.h"
#include "worktables/create.h"
#include "worktables/table.h"
#include "worktables/workspace.h"

namespace vq::worktables {
namespace {

using testing::RecordingErrors;
using testing::ScratchDir;

class TableFieldsTest : public testing::TableFixture {};

TEST_F(TableFieldsTest, NumericOverflowIsReportedAndIgnoringLeavesTheFieldBlank) {
  Table& t = make({{"n", "N", 5, 0}, {"c", "N", 10, 6}});
  t.append_blank();
  t.replace_number(0, 123456);
  // With six decimals 1000 becomes 1000.000000, eleven characters for a ten-wide field, so it
  // overflows just as 123456 does in N5.0.
  t.replace_number(1, 1000);
  // Half a millionth rounds up to 0.000001, which fits, so it raises no error and replaces the
  // field; that is why exactly two errors are expected.
  t.replace_number(1, 0.0000005);
  ASSERT_EQ(errors.errors.size(), 2u);
  EXPECT_EQ(errors.errors[0].code, 205);
  EXPECT_EQ(errors.errors[0].kind, ErrorKind::run_time);
  EXPECT_EQ(errors.errors[0].text,
            "DBFIDX:FieldPut() or REPLACE...;numeric field overflow in assign;123456.00 = 123456 > N5.0 "
            "field;RTE 205 (illegal field value)");
  EXPECT_EQ(errors.errors[1].text,
            "DBFIDX:FieldPut() or REPLACE...;numeric field overflow in assign;1000.00000000 = 1000.000000 > "
            "N10.6 field;RTE 205 (illegal field value)");
  // After an ignored overflow the field is left as blanks, and blanks read as zero.
  EXPECT_EQ(t.field_bytes(0), "     ");
  EXPECT_EQ(t.field_number(0), 0.0);
  EXPECT_EQ(t.field_bytes(1), "  0.000001");
}

TEST_F(TableFieldsTest, CharacterValuesAreCutSilentlyOnlyWhenBlanksAreLost) {
  Table& t = make({{"w", "C", 300, 0}, {"q", "C", 999, 0}});
  t.append_blank();
  // 301 characters go into C300, but the only byte lost is a trailing blank, so nothing is
  // reported.
  t.replace_text(0, std::string(300, 'x') + " ");
  EXPECT_TRUE(errors.errors.empty());
  EXPECT_EQ(t.field_bytes(0), std::string(300, 'x'));
  // A 1000-byte value whose lost last byte is 'z' rather than a blank; the report quotes its first
  // twenty characters, leading blank included.
  std::string long_title = " " + std::string(998, 'a') + "z";
  t.replace_text(1, long_title);
  ASSERT_EQ(errors.errors.size(), 1u);
  EXPECT_EQ(errors.errors[0].text,
            "DBFIDX:FieldPut() or REPLACE...;Character field overflow, loosing data;' aaaaaaaaaaaaaaaaaaa...' "
            "trimmed lenght=1000 > C999.0 field;RTE 205 (illegal field value)");
  // The first 999 bytes are still stored, so the value is cut at the field width even though an
  // error was raised.
  EXPECT_EQ(t.field_bytes(1), long_title.substr(0, 999));
  t.replace_text(0, "short");
  // A shorter value is padded with blanks to the full width, overwriting what the longer value
  // left.
  EXPECT_EQ(t.field_bytes(0), "short" + std::string(295, ' '));
}

TEST_F(TableFieldsTest, NonzeroNumbersAreTheFieldsThatDoNotReadAsZero) {
  // Character fields take any bytes as given; the reading is the same for
  // both types.  The last field makes the record long enough to be looked
  // at in large steps, with digits at their edges.
  Table& t = make({{"a", "C", 5, 0}, {"c", "C", 6, 0}, {"b", "C", 10, 0}, {"d", "C", 3, 0}, {"e", "C", 45, 0}});
  const std::string blanks(45, ' ');
  struct Case {
    std::vector<std::string> fields;  // the bytes of the five fields
  } cases[] = {
      {{"    0", "      ", "  0.000000", "  0", blanks}},
      {{"  123", "abc 7 ", "  0.707107", "999", blanks.substr(0, 44) + "5"}},
      {{"     ", "  -0  ", " -0.000001", " -0", "       3" + blanks.substr(8)}},
      {{"00001", "1e3   ", "0000000000", "  9", blanks.substr(0, 40) + "  0.0"}},
      {{"   10", "x     ", "100.000000", "   ", blanks.substr(0, 39) + "-12345"}},
      {{"    0", "      ", "  0.000000", "  0", blanks.substr(0, 30) + "7" + blanks.substr(0, 14)}},
  };
  for (const Case& c : cases) {
    t.append_blank();
    // Each record starts with a deletion-flag byte before the fields, whose widths add up to 69,
    // so the comparison below skips that first byte.
    std::string record = " " + c.fields[0] + c.fields[1] + c.fields[2] + c.fields[3] + c.fields[4];
    for (std::size_t i = 0; i < 5; ++i) t.replace_text(i, c.fields[i]);
    ASSERT_EQ(t.record_bytes().substr(1), record.substr(1));
    std::vector<Table::FieldValue> expected;
    // The expected list comes from field_number, so nonzero_numbers must agree with it field by
    // field, in field order.
    for (std::uint32_t i = 0; i < 5; ++i)
      if (t.field_number(i) != 0) expected.emplace_back(i, t.field_number(i));
    // The stale entry checks that nonzero_numbers replaces what the vector held rather than adding
    // to it.
    std::vector<Table::FieldValue> got{{7, 7.0}};
    t.nonzero_numbers(got);
    EXPECT_EQ(got, expected) << record;
  }
  // Past the last record the table reads a blank record, so no field is nonzero.
  t.go_to(99);
  std::vector<Table::FieldValue> got{{7, 7.0}};
  t.nonzero_numbers(got);
  EXPECT_TRUE(got.empty());
}

// A row of counts starts from a prepared row of zeros where it can; it must
// leave the record, and raise the errors, that writing each count in turn
// leaves, whatever the list: gaps, a field twice, a count too wide (with
// Ignore and with Abort part-way), fields that are not whole numbers.
TEST_F(TableFieldsTest, ARowOfCountsIsWhatWritingEachCountInTurnLeaves) {
  const std::vector<FieldEntry> fields = {
      {"a", "N", 3, 0}, {"b", "N", 5, 0}, {"c", "C", 4, 0}, {"d", "N", 6, 2}, {"e", "N", 2, 0}};
  struct Case {
    const char* what;
    // Field numbers paired by position with the values below; -1 is a gap that the one-by-one pass
    // skips.
    std::vector<int> fields;
    std::vector<std::uint32_t> values;
    ErrorAnswer answer;
  } cases[] = {
      {"every whole-number field", {0, 1, 4}, {7, 0, 42}, ErrorAnswer::ignore},
      {"gaps and a field twice: the last count stays", {1, -1, 1, 4}, {5, 9, 0, 3}, ErrorAnswer::ignore},
      {"out of order", {4, 0, 1}, {0, 999, 12345}, ErrorAnswer::ignore},
      {"too wide, Ignore", {0, 1, 4}, {1000, 3, 100}, ErrorAnswer::ignore},
      {"too wide, Abort part-way", {1, 0, 4}, {3, 1000, 5}, ErrorAnswer::abort},
      {"decimals and text", {3, 2, 0}, {7, 12, 0}, ErrorAnswer::ignore},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir scratch;
    std::string records[2];
    std::size_t errors_seen[2];
    // Pass 0 writes the row with replace_counts, pass 1 with replace_number per entry; each pass
    // has its own handler and workspace, so their error counts can be compared.
    for (int one_by_one = 0; one_by_one < 2; ++one_by_one) {
      RecordingErrors recorded;
      recorded.answers = {c.answer, c.answer};
      Workspace area{recorded};
      ASSERT_TRUE(create_table(area, "t", fields));
      ASSERT_TRUE(area.use("t"));
      Table& t = *area.current();
      // Twice: into a blank record, and over the first row's bytes.
      for (int round = 0; round < 2; ++round) {
        if (round == 0) t.append_blank();
        // An Abort answer ends the job with JobEnd; the record is still read afterwards, so the
        // bytes left part-way are compared as well.
        try {
          if (one_by_one)
            for (std::size_t k = 0; k < c.fields.size(); ++k) {
              if (c.fields[k] >= 0) t.replace_number(static_cast<std::size_t>(c.fields[k]), c.values[k]);
            }
          else
            t.replace_counts(c.fields, c.values);
        } catch (const JobEnd&) {
        }
        // Both rounds' record bytes are joined, so the second round, written over the first row,
        // is compared too.
        records[one_by_one] += t.record_bytes();
      }
      errors_seen[one_by_one] = recorded.errors.size();
      area.close_all();
    }
    EXPECT_EQ(records[0], records[1]);
    EXPECT_EQ(errors_seen[0], errors_seen[1]);
  }
}

}  // namespace
}  // namespace vq::worktables
