// An error handler for tests: remembers every error and answers from a
// script (Ignore when the script is used up).
#pragma once

#include <deque>
#include <vector>

#include "common/run_error.h"

namespace vq::testing {

class RecordingErrors : public ErrorHandler {
 public:
  ErrorAnswer on_error(const RunError& error) override {
    errors.push_back(error);
    if (answers.empty()) return ErrorAnswer::ignore;
    ErrorAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }

  std::vector<RunError> errors;
  std::deque<ErrorAnswer> answers;
};

}  // namespace vq::testing
