/*
 * Tests blank trimming at every padding length around its 32- and 8-byte steps, the 1-based find
 * and part, case changes limited to ASCII, and the literal comparison. It also tests the file
 * erasing of common/erase.h on patterns and single names in a scratch directory.
 */
#include "common/text.h"

#include <gtest/gtest.h>

#include "common/erase.h"
#include "testing/scratch_dir.h"

namespace vq {
namespace {

TEST(Text, BlanksOnlyAreTrimmed) {
  // Tabs are not blanks: trim keeps the trailing tab and the leading blanks, and ltrim stops at
  // the tab.
  EXPECT_EQ(trim("  a b \t  "), "  a b \t");
  EXPECT_EQ(ltrim(" \ta "), "\ta ");
  EXPECT_EQ(alltrim("   "), "");
  // Every length of padding, on either side of the 32- and eight-byte steps,
  // after a byte that merely looks like a blank in part of its bits.
  for (std::size_t text = 0; text <= 40; ++text)
    for (std::size_t blanks = 0; blanks <= 70; ++blanks) {
      std::string kept(text, '\xA0');
      EXPECT_EQ(trim(kept + std::string(blanks, ' ')), kept) << text << " + " << blanks;
    }
}

TEST(Text, FindAndPart) {
  // "net" starts at the seventh byte of " internet ".
  EXPECT_EQ(at("net", " internet "), 7u);
  EXPECT_EQ(at("", "abc"), 0u);
  EXPECT_EQ(at("x", "abc"), 0u);
  EXPECT_EQ(substr_from("abc", 2), "bc");
  EXPECT_EQ(substr_from("abc", 4), "");
  // Bytes above 0x7F pass through both case changes unchanged.
  EXPECT_EQ(upper("aZ\xe4q"), "AZ\xe4Q");
  EXPECT_EQ(lower("Z\xc4"), "z\xc4");
}

TEST(Text, ComparisonWithALiteral) {
  struct Case {
    const char* left;
    const char* literal;
    int expected;
  } cases[] = {
      {"", " ", -1},       {"\t", " ", -1},     {" ", " ", 0},     {"  x", " ", 0},
      {"!", " ", 1},       {"\xb0", " ", 1},    {"abc", "", 0},    {"ab", "abc", -1},
      {"abd", "abc", 1},   {"\x7f", " ", 1},
  };
  // "\t" is below a blank and "\x7f" and "\xb0" are above it only by byte value; "  x" equals " "
  // because only the shorter length is compared.
  for (const Case& c : cases) EXPECT_EQ(compare_with_literal(c.left, c.literal), c.expected) << c.left;
}

TEST(Erase, PatternsAndSingleNamesAreSilent) {
  testing::ScratchDir dir;
  for (const char* name : {"temp.dbf", "temp1.dbf", "tempx.txt", "matrix2.dbf", "wftemp1.dbf", "a.txt"})
    testing::write_file(name, "x");
  testing::write_file("temp2.dbf", "protected");
  // temp2.dbf is left readable by its owner only, and the test expects it to outlast erasing
  // temp*.dbf while the other matches go, with no error escaping.
  std::filesystem::permissions("temp2.dbf", std::filesystem::perms::owner_read);
  erase_files("temp*.dbf");
  EXPECT_TRUE(std::filesystem::exists("temp2.dbf"));
  erase_files("wftem*.*");
  // A name that matches nothing must return quietly, and [ab] must act as a character set that
  // matches a.txt.
  erase_files("nothing-here.dbf");
  erase_files("[ab].txt");
  EXPECT_FALSE(std::filesystem::exists("temp.dbf"));
  EXPECT_FALSE(std::filesystem::exists("temp1.dbf"));
  EXPECT_FALSE(std::filesystem::exists("wftemp1.dbf"));
  EXPECT_FALSE(std::filesystem::exists("a.txt"));
  // tempx.txt has the wrong extension for temp*.dbf and matrix2.dbf matches no pattern, so both
  // must remain.
  EXPECT_TRUE(std::filesystem::exists("tempx.txt"));
  EXPECT_TRUE(std::filesystem::exists("matrix2.dbf"));
}

}  // namespace
}  // namespace vq
