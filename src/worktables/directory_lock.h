// The working directory held by one run at a time.
//
// Every table of a run is the run's alone while it is open, and the tables
// of the job share fixed names; two runs in one directory would write the
// same files under each other's feet.  A run therefore takes an advisory
// lock on the directory itself (flock on a descriptor of the directory),
// which adds no file to it and goes with the process, however it ends.
#pragma once

#include <string>

namespace vq::worktables {

class DirectoryLock {
 public:
  enum class Outcome {
    held,    // this run has the directory to itself until the lock goes
    in_use,  // another run holds it: touch nothing
    none,    // the directory cannot be locked here (not readable, no lock support)
  };

  // Tries once, without waiting.
  explicit DirectoryLock(const std::string& directory);
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  Outcome outcome() const { return outcome_; }

 private:
  int fd_ = -1;
  Outcome outcome_ = Outcome::none;
};

}  // namespace vq::worktables
