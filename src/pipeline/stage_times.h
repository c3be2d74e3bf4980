// Opt-in stage timing for the benchmarks: when the environment variable
// VQ_STAGE_TIMES names a file, each timed stage appends one line to it, its
// name and its elapsed seconds.  Without the variable nothing is measured or
// written, so a user's run never leaves such a file behind.
#pragma once

#include <chrono>

namespace vq::pipeline {

class StageTimer {
 public:
  explicit StageTimer(const char* stage);
  ~StageTimer();
  StageTimer(const StageTimer&) = delete;
  StageTimer& operator=(const StageTimer&) = delete;

 private:
  const char* stage_;
  const char* file_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace vq::pipeline
