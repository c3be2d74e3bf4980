/*
 * Each CallFrame pushes its name onto one static stack and pops it when destroyed, so frames must
 * nest.
 */
#include "common/call_stack.h"

namespace vq {
namespace {
std::vector<const char*>& frames() {
  static std::vector<const char*> stack;
  return stack;
}
}  // namespace

CallFrame::CallFrame(const char* name) { frames().push_back(name); }
CallFrame::~CallFrame() { frames().pop_back(); }

std::vector<std::string> call_chain() {
  return std::vector<std::string>(frames().begin(), frames().end());
}

}  // namespace vq
