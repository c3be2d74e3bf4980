// What every stage of the job shares besides the tables: where errors go, the
// break key, and the decimals setting.
#pragma once

#include <cstddef>

#include "common/run_error.h"

namespace vq {

// Checked before every statement of the job.  poll() must be cheap; it throws
// JobEnd{0} when the user confirms that the run should end.
class BreakKey {
 public:
  virtual ~BreakKey() = default;
  virtual void poll() = 0;
  // Checks before n statements in a row, as n calls of poll() would; done
  // counts the checks passed, also when one of them ends the run.
  virtual void poll_times(std::size_t n, std::size_t& done) {
    for (; done < n; ++done) poll();
  }
};

class NoBreakKey final : public BreakKey {
 public:
  void poll() override {}
};

struct Session {
  ErrorHandler& errors;
  BreakKey& break_key;
  // Decimals given to quotients, powers, roots and logarithms.
  int decimals = 2;

  void step() { break_key.poll(); }
  void steps(std::size_t n, std::size_t& done) { break_key.poll_times(n, done); }
};

}  // namespace vq
