// A spot of a file that the disk cannot read, while the object lives:
// reads of the file of that name fail where they reach from..to (see
// DiskFile::inject_read_failure).
#pragma once

#include <cstdint>
#include <string>

#include "worktables/disk_file.h"

namespace vq::testing {

struct BadSpot {
  BadSpot(const std::string& file, std::uint64_t from, std::uint64_t to = UINT64_MAX) {
    worktables::DiskFile::inject_read_failure(file, from, to);
  }
  ~BadSpot() { worktables::DiskFile::clear_injected_failure(); }
  BadSpot(const BadSpot&) = delete;
  BadSpot& operator=(const BadSpot&) = delete;
};

}  // namespace vq::testing
