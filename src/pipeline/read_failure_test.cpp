// Whole runs where the disk cannot read part of a file, as a failing disk
// or a network file system may: the failure is shown at the read that met
// it (I/O error 102 naming the file), never as a record read blank or an
// import that ends early without a word.  Abort ends the run with 2 and
// leaves every table whole; Ignore lets the run go on to its end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/bad_spot.h"
#include "testing/job_case.h"

namespace vq::pipeline {
namespace {

namespace fs = std::filesystem;

const fs::path mixed = fs::path(VQ_SOURCE_DIR) / "tests" / "fixtures" / "mixed" / "input";

TEST(ReadFails, TheFailureIsShownWhereTheReadFailsAndAbortLeavesWholeTables) {
  // The mixed fixture: 6 words, 4 titles.  Where each file stops being
  // readable, to its end.
  struct Case {
    const char* file;
    std::uint64_t from;
    const char* what;
    // The box shown instead of the read's own, where the operation that
    // opens the file reports any failure to open it as its own error.
    const char* box = nullptr;
  } cases[] = {
      {"words.txt", 10, "the import of the word list"},
      {"text.txt", 40, "the import of the titles, within its third line"},
      {"wftemp1.dbf", 0, "the structure table's header"},
      {"words.dbf", 0, "the word table's header"},
      {"words.dbf", 97 + 311 * 2, "the word table's third record"},
      {"vq.dbf", 65 + 1000 * 2, "the third title, as the empty lines are looked for"},
      {"title.dbf", 0, "the title table's header"},
      {"title.dbf", 129 + 1015 * 3 + 500, "the fourth title, as it is normalised"},
      {"temp.dbf", 0, "the matrix structure's header, opened by the structure-extended copy", "Run-time error 322"},
      {"matrix.dbf", 0, "the matrix's header"},
      {"matrix.dbf", 225 + 31 * 2 + 6, "the matrix's third record"},
      {"matrix2.dbf", 225 + 31 * 4, "the sums of squares in the copy of the matrix"},
      {"coocc.dbf", 225, "the co-occurrence table's records"},
      {"cosine.dbf", 225 + 61 * 3, "the cosine table's fourth record"},
  };
  for (const Case& c : cases) {
    for (ErrorAnswer answer : {ErrorAnswer::abort, ErrorAnswer::ignore}) {
      SCOPED_TRACE(std::string(c.what) + ", answer " + (answer == ErrorAnswer::abort ? "Abort" : "Ignore"));
      testing::ScratchDir dir;
      fs::copy(mixed, ".");
      testing::WholeJob whole;
      for (int i = 0; i < 10000; ++i) whole.console.error_answers.push_back(answer);
      int exit_code;
      {
        testing::BadSpot spot(c.file, c.from);
        exit_code = whole.run();
      }
      const auto& errors = whole.console.errors;
      ASSERT_FALSE(errors.empty());
      if (c.box != nullptr) {
        EXPECT_EQ(title_line(errors[0]), c.box);
      } else {
        EXPECT_EQ(title_line(errors[0]), "I/O error 102");
        EXPECT_EQ(errors[0].text, "file read error;file '" + (dir.path() / c.file).string() + "'");
      }
      if (answer == ErrorAnswer::abort) {
        EXPECT_EQ(errors.size(), 1u);
        EXPECT_EQ(exit_code, 2);
        EXPECT_FALSE(whole.reached_the_closing_display());
      } else {
        EXPECT_EQ(exit_code, 0);
        EXPECT_TRUE(whole.reached_the_closing_display());
      }
      for (const std::string& problem : testing::directory_problems(false)) ADD_FAILURE() << problem;
    }
  }
}

}  // namespace
}  // namespace vq::pipeline
