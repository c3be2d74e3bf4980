/*
 * Checks in a scratch directory that erase_files removes named and matching files silently, while
 * keeping a write-protected file and a matching directory.
 */
#include "common/erase.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/scratch_dir.h"

namespace vq {
namespace {

namespace fs = std::filesystem;

TEST(Erase, PatternsAndNamesTakeWhatMayBeDeletedAndSayNothing) {
  testing::ScratchDir dir;
  for (const char* name : {"temp.dbf", "temp1.dbf", "tempo.txt", "wftemp1.dbf", "keep.dbf", "locked.dbf"})
    testing::write_file(name, "x");
  fs::permissions("locked.dbf", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::create_directory("temp2.dbf");

  // "temp*.dbf" takes temp.dbf and temp1.dbf, but not tempo.txt, wftemp1.dbf or the directory
  // temp2.dbf.
  erase_files("temp*.dbf");
  erase_files("wftemp1.dbf");
  erase_files("nothing.dbf");
  erase_files("nothing*.*");
  erase_files("locked.dbf");
  // The pattern matches locked.dbf, but the file is kept because it has no write bits.
  erase_files("lock*");

  EXPECT_FALSE(fs::exists("temp.dbf"));
  EXPECT_FALSE(fs::exists("temp1.dbf"));
  EXPECT_FALSE(fs::exists("wftemp1.dbf"));
  EXPECT_TRUE(fs::exists("tempo.txt"));
  EXPECT_TRUE(fs::exists("keep.dbf"));
  // Read-only stays read-only for us, root or not; a directory is no file.
  EXPECT_TRUE(fs::exists("locked.dbf"));
  EXPECT_TRUE(fs::is_directory("temp2.dbf"));
}

}  // namespace
}  // namespace vq
