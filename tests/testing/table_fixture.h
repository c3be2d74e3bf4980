// What most table tests start from: a scratch directory as the working
// directory, a work area whose errors are recorded (Ignore unless the test
// scripts other answers), and a way to make a table there and open it.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "testing/recording_errors.h"
#include "testing/scratch_dir.h"
#include "worktables/create.h"
#include "worktables/workspace.h"

namespace vq::testing {

class TableFixture : public ::testing::Test {
 protected:
  ScratchDir dir;
  RecordingErrors errors;
  worktables::Workspace ws{errors};

  worktables::Table& make(const std::vector<worktables::FieldEntry>& fields, const char* name = "t") {
    EXPECT_TRUE(worktables::create_table(ws, name, fields));
    EXPECT_TRUE(ws.use(name));
    return *ws.current();
  }
};

}  // namespace vq::testing
