#include "pipeline/stage_times.h"

#include <cstdio>
#include <cstdlib>

namespace vq::pipeline {

StageTimer::StageTimer(const char* stage) : stage_(stage), file_(std::getenv("VQ_STAGE_TIMES")) {
  if (file_ != nullptr) start_ = std::chrono::steady_clock::now();
}

StageTimer::~StageTimer() {
  if (file_ == nullptr || *file_ == '\0') return;
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
  // A stage cut short by the break key or Abort is timed as far as it got.
  if (std::FILE* out = std::fopen(file_, "a")) {
    std::fprintf(out, "%s %.6f\n", stage_, elapsed.count());
    std::fclose(out);
  }
}

}  // namespace vq::pipeline
