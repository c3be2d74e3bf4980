/*
 * Tests DirectoryLock in a scratch directory: one holder per directory, whatever path reaches it;
 * separate directories lock separately; the lock goes when its object does; no file is left
 * behind; names that are not directories give none.
 */
#include "worktables/directory_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "testing/scratch_dir.h"

namespace vq::worktables {
namespace {

using Outcome = DirectoryLock::Outcome;

TEST(DirectoryLock, OneHolderAtATimeAndTheDirectoryStaysAsItWas) {
  testing::ScratchDir dir;
  std::filesystem::create_directory("other");
  auto first = std::make_unique<DirectoryLock>(".");
  EXPECT_EQ(first->outcome(), Outcome::held);
  // Another way to the same directory is the same directory.
  EXPECT_EQ(DirectoryLock(dir.path().string()).outcome(), Outcome::in_use);
  EXPECT_EQ(DirectoryLock("other").outcome(), Outcome::held);
  // Destroying the holder closes its descriptor, which drops the flock.
  first.reset();
  EXPECT_EQ(DirectoryLock(".").outcome(), Outcome::held);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"other"});
}

TEST(DirectoryLock, WhatCannotBeLockedIsNoHolder) {
  testing::ScratchDir dir;
  testing::write_file("plain", "x");
  // The open fails before flock, since O_DIRECTORY refuses a plain file.
  EXPECT_EQ(DirectoryLock("plain").outcome(), Outcome::none);
  EXPECT_EQ(DirectoryLock("missing").outcome(), Outcome::none);
}

}  // namespace
}  // namespace vq::worktables
