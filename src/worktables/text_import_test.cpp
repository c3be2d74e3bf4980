/*
 * Checks how a text file is appended to a table. The import() helper writes the given bytes to
 * in.txt, creates table t afresh with the given fields, opens it and runs the import. It then
 * reads back each record without its first byte and with trailing blanks trimmed. The cases cover
 * line endings, NUL and Ctrl-Z bytes, long lines cut by the read size, bytes dealt out to fields
 * by width, file name completion, a missing file, and a disk that fills during the import. Errors
 * go to a recording handler, so each test can check exactly what was raised.
 */
#include "worktables/text_import.h"

#include <gtest/gtest.h>

#include "testing/recording_errors.h"
#include "testing/scratch_dir.h"
#include "worktables/create.h"

namespace vq::worktables {
namespace {

using testing::RecordingErrors;
using testing::ScratchDir;

class ImportTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  RecordingErrors errors;
  Workspace ws{errors};

  // The records an import of `bytes` makes, each trimmed of trailing blanks.
  std::vector<std::string> import(const std::string& bytes, std::vector<FieldEntry> fields = {{"vq", "C", 999, 0}}) {
    testing::write_file("in.txt", bytes);
    // The table file is removed first, so each call in a case loop starts from an empty table.
    std::filesystem::remove("t.dbf");
    EXPECT_TRUE(create_table(ws, "t", fields));
    EXPECT_TRUE(ws.use("t"));
    append_from_text(ws, "in.txt");
    std::vector<std::string> records;
    Table& t = *ws.current();
    for (t.go_top(); !t.eof(); t.skip()) {
      // The first byte of a record comes before the field bytes and is dropped, so the strings
      // compare field data alone.
      std::string record(t.record_bytes().substr(1));
      // For an all-blank record, find_last_not_of gives npos, npos + 1 wraps to 0, and the record
      // becomes empty.
      record.erase(record.find_last_not_of(' ') + 1);
      records.push_back(record);
      EXPECT_FALSE(t.deleted());
    }
    ws.close_all();
    return records;
  }
};

using Records = std::vector<std::string>;

TEST_F(ImportTest, LineShapes) {
  std::string a999(999, 'a');
  struct Case {
    std::string bytes;
    Records records;
  } cases[] = {
      {"", {}},
      {"\r\n", {""}},
      {"one\r\ntwo\n\nlast", {"one", "two", "", "last"}},
      {"x\n\x1a", {"x", ""}},
      {"x\x1a\r\n", {"x"}},
      {"a\rb\rc\r", {"a\rb\rc"}},
      {std::string("ab\0cd\nef\n", 9), {"ab", "ef"}},
      {std::string("\0xyz\n", 5), {""}},
      {"\tnet\n", {"\tnet"}},
      {"   \n", {""}},
      {a999 + "bbb\n\n", {a999, ""}},
      {std::string(2023, 'c') + "\r\n", {std::string(999, 'c'), ""}},
      {std::string(2023, 'c') + "\n", {std::string(999, 'c')}},
      {std::string(3000, 'd') + "\n", {std::string(999, 'd'), std::string(976, 'd')}},
      {"\xb3\xdd\xc7\xd1\n", {"\xb3\xdd\xc7\xd1"}},
  };
  // With one 999-wide field, the read size is 999 + 2 + 1024 = 2025, so at most 2024 bytes are
  // read at a time. 2023 'c' bytes plus CR fill one read and leave the LF for an empty second
  // record. 3000 'd' bytes split into 2024 bytes and then 976 bytes plus LF. Each record keeps
  // only the field's 999 bytes.
  for (const Case& c : cases) EXPECT_EQ(import(c.bytes), c.records) << c.bytes.size();
}

TEST_F(ImportTest, BytesAreDealtOutToTheFieldsByWidth) {
  std::string line = std::string(300, 'w') + "12345";
  Records records = import(line + "\nnet\n", {{"word", "C", 300, 0}, {"varname", "C", 10, 0}});
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], line);
  EXPECT_EQ(records[1], "net");
  // The read size of a 310-byte record is 1337 bytes.
  records = import(std::string(1336, 'x') + "\r\n", {{"word", "C", 300, 0}, {"varname", "C", 10, 0}});
  // 1336 bytes plus CR fill a whole read, so the LF arrives alone and makes a second, empty
  // record.
  EXPECT_EQ(records.size(), 2u);
  records = import(std::string(1335, 'x') + "\r\n", {{"word", "C", 300, 0}, {"varname", "C", 10, 0}});
  // 1335 bytes plus CR and LF are exactly one read, which makes one record.
  EXPECT_EQ(records.size(), 1u);
}

TEST_F(ImportTest, EveryRecordIsAnAppendAndAWrite) {
  import("a\nb\nc\n");
  EXPECT_EQ(testing::read_file("t.dbf")[31], 7);
}

TEST_F(ImportTest, NamesAreCompleted) {
  struct Case {
    const char* given;
    const char* opened;
  } cases[] = {
      {"text.txt", "text.txt"}, {"words", "words.txt"}, {"my list", "my list.txt"},
      {"my list.doc", "my list.doc"}, {"x.", "x."}, {"dir/.x", "dir/.x"},
      {"a.b/c", "a.b/c.txt"}, {"../w", "../w.txt"}, {".txt", ".txt.txt"},
      {"  text.txt  ", "text.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(completed_text_file_name(c.given), c.opened) << c.given;
}

TEST_F(ImportTest, AMissingFileRaisesFileOpenErrorAndAppendsNothing) {
  ASSERT_TRUE(create_table(ws, "t", {{"vq", "C", 999, 0}}));
  ASSERT_TRUE(ws.use("t"));
  EXPECT_FALSE(append_from_text(ws, "text"));
  ASSERT_EQ(errors.errors.size(), 1u);
  EXPECT_EQ(errors.errors[0].kind, ErrorKind::io);
  EXPECT_EQ(errors.errors[0].code, 101);
  // The name in the message is the completed one, with ".txt" added.
  EXPECT_EQ(errors.errors[0].text, "file open error;file 'text.txt'");
  EXPECT_EQ(ws.current()->record_count(), 0u);
}

// A full disk: the import shows the first record the disk refuses and stops
// there, instead of failing once for every line that follows.
TEST_F(ImportTest, AFullDiskStopsTheImportAtTheFirstRecordItRefuses) {
  std::string lines;
  for (int i = 0; i < 50; ++i) lines += "line " + std::to_string(i) + "\n";
  testing::write_file("in.txt", lines);
  ASSERT_TRUE(create_table(ws, "t", {{"c", "C", 10, 0}}));
  ASSERT_TRUE(ws.use("t"));
  // Room for three records of 11 bytes and a part of the fourth.
  DiskFile::inject_write_failure(3 * 11 + 5, true);
  append_from_text(ws, "in.txt");
  ws.close_all();
  DiskFile::clear_injected_failure();
  ASSERT_EQ(errors.errors.size(), 1u);
  EXPECT_EQ(title_line(errors.errors[0]), "I/O error 103");
  std::string file = testing::read_file("t.dbf");
  // The file ends after the third whole 11-byte record; the part of the fourth that the disk took
  // is not kept.
  EXPECT_EQ(file.size(), 65 + 3 * 11u);
  EXPECT_EQ(file[4], 3);
  EXPECT_EQ(file.substr(65 + 2 * 11), " line 2    ");
}

}  // namespace
}  // namespace vq::worktables
