// Tables write every record and header when it is made, with no room set
// aside and no closed table kept, while the object lives: the reference that
// writes which wait are held to.
#pragma once

#include "worktables/table.h"

namespace vq::testing {

struct WritesAtOnce {
  explicit WritesAtOnce(bool on) { worktables::Table::write_at_once(on); }
  ~WritesAtOnce() { worktables::Table::write_at_once(false); }
  WritesAtOnce(const WritesAtOnce&) = delete;
  WritesAtOnce& operator=(const WritesAtOnce&) = delete;
};

}  // namespace vq::testing
