// The pre-start checks that need no terminal; the console itself is driven in
// a real terminal by tests/e2e.
#include "console/terminal.h"

#include <gtest/gtest.h>

namespace vq::console {
namespace {

TEST(Terminal, SmallScreensAreRefused) {
  const std::pair<ScreenSize, bool> cases[] = {
      {{80, 25}, true}, {{70, 23}, true}, {{69, 23}, false}, {{70, 22}, false}, {{40, 10}, false},
  };
  for (auto [size, fits] : cases) {
    EXPECT_EQ(!size_problem("vq", size).has_value(), fits) << size.columns << "x" << size.rows;
  }
  EXPECT_EQ(size_problem("vq", {60, 20}),
            "vq: the terminal has 60 columns and 20 rows; at least 70 columns and 23 rows are needed");
}

}  // namespace
}  // namespace vq::console
