// The chain of calls that the error dialogue's "Callstack" shows: the job's
// procedure, function and stage names, innermost last.  A CallFrame lives for
// the span of one procedure or stage.
#pragma once

#include <string>
#include <vector>

namespace vq {

class CallFrame {
 public:
  explicit CallFrame(const char* name);
  ~CallFrame();
  CallFrame(const CallFrame&) = delete;
  CallFrame& operator=(const CallFrame&) = delete;
};

// Outermost first.
std::vector<std::string> call_chain();

}  // namespace vq
