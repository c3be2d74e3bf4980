// Runs over files left in the way under the names the job writes, by an
// earlier run or by the user: a file that is no table, a directory, or a
// read-only table.  What cannot be replaced is shown (the index file alone
// fails in silence), Abort ends the run with 2, Ignore lets it go on to its
// closing display, and every table the run leaves agrees with its header.
#include <gtest/gtest.h>

#include <filesystem>

#include "testing/job_case.h"

namespace vq::pipeline {
namespace {

namespace fs = std::filesystem;

const fs::path fixture = fs::path(VQ_SOURCE_DIR) / "tests" / "fixtures" / "mixed";

enum class Shape { junk, directory, read_only_table };

void put_in_the_way(const std::string& name, Shape shape) {
  if (shape == Shape::directory) {
    fs::create_directory(name);
    return;
  }
  testing::write_file(name, shape == Shape::junk ? std::string("no table, not at all, not at all, not at all")
                                                 : testing::read_file(fixture / "expected" / "coocc.dbf"));
  if (shape == Shape::read_only_table) fs::permissions(name, fs::perms::owner_read);
}

// The first error shown, "" for none.
std::string first_error(const std::string& name, Shape shape) {
  if (name == "word.idx") return "";
  if (name.ends_with(".dat")) return shape == Shape::junk ? "" : "I/O error 101";
  // The job erases its tables before it makes them, but copies over
  // matrix2.dbf, which must be a table then.
  if (shape == Shape::junk && name != "matrix2.dbf") return "";
  return "Run-time error 901";
}

TEST(Leftovers, WhatCannotBeReplacedIsShownAndTheTablesStayWhole) {
  const char* names[] = {"wftemp1.dbf", "words.dbf", "word.idx", "title.dbf", "vq.dbf", "temp.dbf",
                         "matrix.dbf", "coocc.dbf", "cosine.dbf", "matrix2.dbf", "coocc.dat", "cosine.dat"};
  for (std::string name : names)
    for (Shape shape : {Shape::junk, Shape::directory, Shape::read_only_table})
      for (ErrorAnswer answer : {ErrorAnswer::ignore, ErrorAnswer::abort}) {
        SCOPED_TRACE(name + (shape == Shape::junk ? ": junk" : shape == Shape::directory ? ": a directory" : ": read-only") +
                     (answer == ErrorAnswer::abort ? ", Abort" : ", Ignore"));
        testing::ScratchDir dir;
        fs::copy(fixture / "input", ".");
        put_in_the_way(name, shape);
        testing::WholeJob whole;
        for (int i = 0; i < 10000; ++i) whole.console.error_answers.push_back(answer);
        int exit_code = whole.run();

        const auto& errors = whole.console.errors;
        std::string expected = first_error(name, shape);
        EXPECT_EQ(errors.empty() ? "" : title_line(errors[0]), expected);
        if (answer == ErrorAnswer::ignore || errors.empty()) {
          EXPECT_EQ(exit_code, 0);
          EXPECT_TRUE(whole.reached_the_closing_display());
        } else {
          EXPECT_EQ(exit_code, 2);
        }
        // The file in the way is not the run's to check.
        std::error_code ignored;
        fs::permissions(name, fs::perms::owner_all, ignored);
        if (shape != Shape::directory) fs::remove(name, ignored);
        for (const std::string& problem : testing::table_file_problems()) ADD_FAILURE() << problem;
      }
}

}  // namespace
}  // namespace vq::pipeline
