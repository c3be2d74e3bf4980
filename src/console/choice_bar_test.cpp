/*
 * Runs key sequences against a ChoiceBar, stopping at the first outcome that is not pending, and
 * checks that outcome and the highlighted index. It also checks that a bar starts at the index
 * asked for.
 */
#include "console/choice_bar.h"

#include <gtest/gtest.h>

#include "console/key_codes.h"

namespace vq::console {
namespace {

using Outcome = ChoiceBar::Outcome;

TEST(ChoiceBar, KeysMoveAndChoose) {
  const std::vector<std::string> choices{"Abort", "Ignore", "Callstack", "Debug", "Print"};
  struct Case {
    const char* what;
    std::vector<int> codes;
    Outcome outcome;
    int current;
  };
  // Left from 0 with five choices gives (0+5-1)%5 = 4. Esc leaves current where Right put it. In
  // the last case 'x', Up, the break key, F1 and 0xC1 all stay pending, then 'p' takes Print at
  // index 4.
  const Case cases[] = {
      {"Enter takes the first", {keys::enter}, Outcome::chosen, 0},
      {"Right, Enter", {keys::right, keys::enter}, Outcome::chosen, 1},
      {"Left wraps to the last", {keys::left, keys::enter}, Outcome::chosen, 4},
      {"Right wraps to the first", {keys::right, keys::right, keys::right, keys::right, keys::right,
                                    keys::enter}, Outcome::chosen, 0},
      {"hot key", {'c'}, Outcome::chosen, 2},
      {"hot key upper case", {'D'}, Outcome::chosen, 3},
      {"Esc", {keys::right, keys::escape}, Outcome::escaped, 1},
      {"other keys do nothing", {'x', keys::up, keys::break_key, keys::f1, 0xC1, 'p'},
       Outcome::chosen, 4},
  };
  for (const Case& c : cases) {
    ChoiceBar bar(choices);
    Outcome outcome = Outcome::pending;
    for (int code : c.codes) {
      outcome = bar.key(code);
      if (outcome != Outcome::pending) break;
    }
    EXPECT_EQ(outcome, c.outcome) << c.what;
    EXPECT_EQ(bar.current(), c.current) << c.what;
  }
}

TEST(ChoiceBar, StartsWhereAsked) {
  ChoiceBar bar({"No,error message", "Yes,ignore error"}, 1);
  EXPECT_EQ(bar.key(keys::enter), Outcome::chosen);
  EXPECT_EQ(bar.current(), 1);
  // 'y' is matched against "Yes" at index 1 while the highlight starts at 0, so a hot key both
  // moves the highlight and takes the choice.
  ChoiceBar quit({"No", "Yes"});
  EXPECT_EQ(quit.key('y'), Outcome::chosen);
  EXPECT_EQ(quit.current(), 1);
}

}  // namespace
}  // namespace vq::console
