/*
 * Tests table creation and copying against the bytes of the files written. A fixture gives each
 * test a scratch directory and a Workspace whose errors are recorded, with helpers to add
 * structure rows and to read a table's fields without disturbing the current area. Together the
 * tests cover the field checks and their messages, the normalizing of names, widths and decimals,
 * both forms of a character width, how an old file is replaced, full-disk failures, and the bytes
 * left by copy_table.
 */
#include "worktables/create.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/recording_errors.h"
#include "testing/scratch_dir.h"

namespace vq::worktables {
namespace {

using testing::read_file;
using testing::RecordingErrors;
using testing::ScratchDir;

class CreateTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  RecordingErrors errors;
  // Declared after errors, so the recorder exists before the Workspace is built with it.
  Workspace ws{errors};

  // Appends a structure row; blank cells stay unwritten.
  void row(const char* name, const char* type, int len, int dec = -1) {
    // Writes into the current area's table, which must be an open structure table.
    Table& s = *ws.current();
    s.append_blank();
    s.replace_text(0, name);
    s.replace_text(1, type);
    s.replace_number(2, len);
    // When dec is left at -1 the FIELD_DEC cell stays blank, as in the rows for WORD and varname.
    if (dec >= 0) s.replace_number(3, dec);
  }

  // Opens the named table in the lowest free area and comes back afterwards, so the caller's
  // current table is unchanged.
  std::vector<Field> fields_of(const char* name) {
    int area = ws.current_area();
    ws.select(ws.lowest_free_area());
    EXPECT_TRUE(ws.use(name));
    std::vector<Field> fields;
    for (std::size_t i = 0; i < ws.current()->field_count(); ++i) fields.push_back(ws.current()->field(i));
    ws.close_area();
    ws.select(area);
    return fields;
  }
};

TEST_F(CreateTest, FieldChecksStopTheCreationWithTheirErrors) {
  struct Case {
    std::vector<FieldEntry> fields;
    int code;
    const char* message;
  } cases[] = {
      {{{"", "C", 10, 0}}, 313, "Empty field name"},
      {{{"a", "", 10, 0}}, 313, "Field# 1: Empty field type"},
      {{{"a", "C", 1, 0}, {"b", "N", 0.9, 0}}, 313, "Field# 2: Size must be > 0"},
      {{{"a", "C", 1, 0}, {" A ", "C", 1, 0}}, 313, "Field# 2: field 'A' already available"},
      {{{"a", "C", 1, 256}}, 320, "character field exceeds 64Kb"},
      {{{"a", "C", 255, 255}}, 320, "record size exceeds 64Kb"},
      {{{"a", "N", 21, 0}}, 320, "numeric field size exceeds 20 chars"},
      {{{"a", "n", 5, 19}}, 320, "numeric field size exceeds 20 chars"},
      {{{"a", "x", 5, 0}}, 317, "unknown field type 'X'"},
  };
  // The recorder is cleared so that each case must raise exactly one error of its own.
  for (const Case& c : cases) {
    errors.errors.clear();
    EXPECT_FALSE(create_table(ws, "t", c.fields));
    ASSERT_EQ(errors.errors.size(), 1u);
    EXPECT_EQ(errors.errors[0].code, c.code);
    EXPECT_EQ(errors.errors[0].text, "DBFIDX:CreateDB();" + std::string(c.message) + ";RTE " +
                                         std::to_string(c.code) + " (" +
                                         (c.code == 313 ? "Wrong argument value" : c.code == 317 ? "Illegal type" : "Illegal value") +
                                         ")");
    // A failing check must leave no t.dbf behind.
    EXPECT_FALSE(std::filesystem::exists("t.dbf"));
  }
}

TEST_F(CreateTest, NamesAreCutTrimmedAndUpperCased) {
  // The table name " t " is trimmed to t.dbf, which fields_of opens as "t".
  ASSERT_TRUE(create_table(ws, " t ", {{"abcdefghijkl", "c", 300, 0}, {" x1 ", "N", 10.7, 6.2}}));
  auto fields = fields_of("t");
  ASSERT_EQ(fields.size(), 2u);
  // Twelve letters are cut to ten before upper-casing.
  EXPECT_EQ(fields[0].name, "ABCDEFGHIJ");
  EXPECT_EQ(fields[0].width, 300);
  EXPECT_EQ(fields[1].name, "X1");
  // 10.7 and 6.2 lose their fractions: width 10, decimals 6.
  EXPECT_EQ(fields[1].width, 10);
  EXPECT_EQ(fields[1].decimals, 6);
  EXPECT_TRUE(errors.errors.empty());
}

TEST_F(CreateTest, FromAStructureTableEveryRowCountsAndBothWidthFormsAgree) {
  ASSERT_TRUE(create_structure_table(ws, "s"));
  // 161 bytes = 32 + 4 × 32 + 1: a header with four descriptors and no records.
  EXPECT_EQ(read_file("s.dbf").size(), 161u);
  row("WORD", "C", 300);
  row("varname", "n", 5);
  // C with length 44 and decimals 1 is the split form of 300, the same width as row WORD.
  row("wide", "C", 44, 1);
  row("gone", "C", 10, 0);
  // mark_deleted acts on the last row appended, so "gone" is deleted but must still become a
  // field.
  ws.current()->mark_deleted();
  ASSERT_TRUE(create_from_structure(ws, "t", "s"));
  ASSERT_NE(ws.current(), nullptr);
  EXPECT_EQ(ws.current()->path(), "t.dbf");
  std::string bytes = read_file("t.dbf");
  // Four descriptors and no records: the deleted row counts as well.
  ASSERT_EQ(bytes.size(), 32u * 4 + 33);
  EXPECT_EQ(bytes.substr(32, 11), std::string("WORD\0\0\0\0\0\0\0", 11));
  // Descriptor 1 starts at 32 and its width is at +16; 0x2C, 0x01 is 300 in little-endian.
  EXPECT_EQ(bytes.substr(48, 2), "\x2C\x01");
  EXPECT_EQ(bytes.substr(64, 11), std::string("VARNAME\0\0\0\0", 11));
  EXPECT_EQ(bytes.substr(75, 1), "N");
  EXPECT_EQ(bytes.substr(80, 2), std::string("\x05\x00", 2));
  EXPECT_EQ(bytes.substr(112, 2), "\x2C\x01");
  EXPECT_EQ(bytes.substr(128, 4), "GONE");
}

TEST_F(CreateTest, AMissingStructureTableIsReportedOnce) {
  EXPECT_FALSE(create_from_structure(ws, "t", "nosuch"));
  ASSERT_EQ(errors.errors.size(), 1u);
  EXPECT_EQ(errors.errors[0].code, 322);
  EXPECT_EQ(errors.errors[0].text, "CREATE FROM:;cannot open source database 'nosuch'");
  // A failed CREATE FROM leaves no open table, so the structure-extended copy finds none.
  EXPECT_FALSE(copy_structure_extended(ws, "temp"));
  EXPECT_EQ(errors.errors.back().text, "COPY STRUCT EXTE:;area has no database in use");
}

TEST_F(CreateTest, StructureExtendedCopyDescribesEveryField) {
  ASSERT_TRUE(create_table(ws, "words", {{"WORD", "C", 300, 0}, {"varname", "C", 10, 0}, {"n", "N", 10, 6}}));
  ASSERT_TRUE(ws.use("words"));
  ASSERT_TRUE(copy_structure_extended(ws, "temp"));
  // The copy came back to area 1 and closed its target, so area 2 is free again.
  EXPECT_EQ(ws.current_area(), 1);
  EXPECT_EQ(ws.current()->path(), "words.dbf");
  EXPECT_EQ(ws.lowest_free_area(), 2);
  std::string bytes = read_file("temp.dbf");
  EXPECT_EQ(bytes[31], 7);  // three appends, each row written once more
  // Records start after the 161-byte header, 19 bytes each (1 + 10 + 1 + 3 + 4); WORD's width 300
  // shows as 44 and 1.
  EXPECT_EQ(bytes.substr(161),
            " WORD      C 44   1 VARNAME   C 10   0 N         N 10   6");
}

TEST_F(CreateTest, AStructureExtendedCopyOnAFullDiskReportsTheFailure) {
  // The copy opens its new table with a handler of its own, for the open
  // alone: a row the disk refuses must still be shown, where it is refused.
  ASSERT_TRUE(create_table(ws, "words", {{"WORD", "C", 300, 0}, {"varname", "C", 10, 0}, {"n", "N", 10, 6}}));
  ASSERT_TRUE(ws.use("words"));
  DiskFile::inject_write_failure(161, true);  // room for the new table's header only
  copy_structure_extended(ws, "temp");
  DiskFile::clear_injected_failure();
  ws.close_all();
  ASSERT_FALSE(errors.errors.empty());
  EXPECT_EQ(title_line(errors.errors[0]), "I/O error 103");
  EXPECT_EQ(errors.errors[0].text, "file write error;file '" + dir.path().string() + "/temp.dbf'");
  // The structure table was written whole; only the first row was refused, so the file keeps its
  // header size.
  EXPECT_EQ(read_file("temp.dbf").size(), 161u);
}

TEST_F(CreateTest, AnOldFileIsReplacedUnlessItIsOpen) {
  ASSERT_TRUE(create_table(ws, "temp", {{"a", "C", 1, 0}}));
  testing::write_file("temp.dbt", "memo");
  testing::write_file("temp.dbv", "vari");
  // Replacing temp.dbf also removes its .dbt and .dbv files.
  ASSERT_TRUE(create_table(ws, "temp", {{"b", "C", 2, 0}}));
  EXPECT_FALSE(std::filesystem::exists("temp.dbt"));
  EXPECT_FALSE(std::filesystem::exists("temp.dbv"));

  // Opened in area 3 while area 1 is current: the check is for any area.
  ws.select(3);
  ASSERT_TRUE(ws.use("temp"));
  ws.select(1);
  EXPECT_FALSE(create_table(ws, "temp", {{"c", "C", 3, 0}}));
  ASSERT_EQ(errors.errors.size(), 1u);
  EXPECT_EQ(errors.errors[0].code, 901);
  EXPECT_EQ(errors.errors[0].text, "Database 'temp.dbf' is already;open in current application");
  ws.close_all();

  // A failing check after the old file went leaves no file at all.
  EXPECT_FALSE(create_table(ws, "temp", {{"", "C", 3, 0}}));
  EXPECT_FALSE(std::filesystem::exists("temp.dbf"));

  // A readable .dbf that is not a table is refused, not deleted.
  testing::write_file("junk.dbf", "not a table");
  EXPECT_FALSE(create_table(ws, "junk", {{"c", "C", 3, 0}}));
  EXPECT_EQ(errors.errors.back().text,
            "Cannot create 'junk';database is already in use by others;or is an invalid database");

  ASSERT_TRUE(create_table(ws, "kept", {{"a", "C", 1, 0}}));
  // Once it is read-only the old table must not be deleted, and the creation fails.
  std::filesystem::permissions("kept.dbf", std::filesystem::perms::owner_read);
  EXPECT_FALSE(create_table(ws, "kept", {{"b", "C", 2, 0}}));
  EXPECT_EQ(errors.errors.back().text, "Cannot delete old 'kept.dbf';probably insufficient permission");
  // The first table's field A is still there.
  EXPECT_EQ(fields_of("kept")[0].name, "A");
}

// A copied record is taken whole and only cells that writing would store
// differently are written again; a table of whole-number cells only takes a
// faster way to find them.  Both ways must leave the same bytes, for cells
// written by other programs too, also where a cell straddles eight bytes,
// with deleted records among them, and the writes counted the same.
TEST_F(CreateTest, CopiedCellsAreAsWritingStoresThemWhicheverWayTheyAreFound) {
  // Each row is 90 characters: eighteen cells of five characters, one per field a to r.
  const std::string zeros = "    0    0    0    0    0    0";
  const std::vector<std::string> rows = {
      zeros + zeros + zeros, zeros + "00012   12 -0  +5   1 2       " + zeros,
      "    0 0    0   7      -3     0" + zeros + zeros,
      "99999-9999  0  0.5   1e2     0" + zeros + zeros.substr(0, 25) + "   07",
      zeros + "    0    0    0    000012    0" + zeros};
  std::string copies[2];
  for (int with_decimals = 0; with_decimals < 2; ++with_decimals) {
    std::vector<FieldEntry> fields;
    for (char name = 'a'; name < 's'; ++name) fields.push_back({std::string(1, name), "N", 5, 0});
    // The second run adds a field with decimals and so takes the general way of finding cells. The
    // first run has only whole-number cells.
    if (with_decimals) fields.push_back({"z", "N", 6, 2});
    ASSERT_TRUE(create_table(ws, "m", fields));
    ASSERT_TRUE(ws.use("m"));
    for (std::size_t r = 0; r < rows.size(); ++r) ws.current()->append_blank();
    ws.close_all();
    std::string bytes = read_file("m.dbf");
    // 609 bytes for eighteen fields, 641 with z.
    std::size_t header = 32 + 32 * fields.size() + 1;
    // 91 bytes per record, or 97 with z's six characters, which stay blank.
    std::size_t record = 1 + 90 + (with_decimals ? 6 : 0);
    // Overwrites the cells after each record's deletion byte with text written as another program
    // might.
    for (std::size_t r = 0; r < rows.size(); ++r) bytes.replace(header + r * record + 1, 90, rows[r]);
    // A deleted record whose cells go over unchanged, and one with cells to write.
    bytes[header] = '*';
    bytes[header + 3 * record] = '*';
    testing::write_file("m.dbf", bytes);
    ASSERT_TRUE(ws.use("m"));
    ASSERT_TRUE(copy_table(ws, "m2"));
    ws.close_all();
    std::string copied = read_file("m2.dbf");
    // The count of records and of record writes.
    copies[with_decimals] += copied.substr(4, 4) + copied[31];
    // Only the deletion byte and the 90 characters of a to r are compared, so z's extra cell does
    // not make the two runs differ.
    for (std::size_t r = 0; r < rows.size(); ++r) copies[with_decimals] += copied.substr(header + r * record, 91) + "|";
  }
  EXPECT_EQ(copies[0], copies[1]);
  // Five bytes in (four for the record count, one for byte 31) the first record is deleted and all
  // zeros, and it comes through unchanged.
  EXPECT_EQ(copies[0].substr(5, 92), "*" + zeros + zeros + zeros + "|");
}

TEST_F(CreateTest, CopyingATablePutsEveryValue) {
  ASSERT_TRUE(create_table(ws, "m", {{"a", "N", 5, 0}, {"b", "N", 5, 0}}));
  ASSERT_TRUE(ws.use("m"));
  Table& m = *ws.current();
  m.append_blank();
  // replace_number(1, 0) on the next record makes b's cells 0 there, so the copy shows whether an
  // unwritten cell is stored the same way as an explicit 0.
  m.replace_number(0, 3);  // b stays blank
  m.append_blank();
  m.replace_number(0, 12);
  m.replace_number(1, 0);
  ASSERT_TRUE(copy_table(ws, "m2"));
  // copy_table leaves the source at end of file.
  EXPECT_TRUE(ws.current()->eof());
  ws.close_all();
  std::string bytes = read_file("m2.dbf");
  // After the 97-byte header (32 + 2 × 32 + 1) come two records; each has a blank deletion byte
  // and two five-character cells. The blank b comes out as "    0".
  EXPECT_EQ(bytes.substr(97), "     3    0    12    0");
  // Two records were copied.
  EXPECT_EQ(bytes[4], 2);
  EXPECT_EQ(bytes[31], 5);
}

}  // namespace
}  // namespace vq::worktables
