/*
 * Checks that ScriptedConsole logs each call in order and answers from its queues, and that a
 * Session stepping over it breaks exactly once at the chosen poll.
 */
#include "console/scripted_console.h"

#include <gtest/gtest.h>

namespace vq::console {
namespace {

TEST(ScriptedConsole, LogsOutputAndAnswersFromItsQueues) {
  ScriptedConsole console;
  console.answers = {"list.doc"};
  console.error_answers = {ErrorAnswer::abort};
  Console& screen = console;

  screen.clear_screen();
  screen.write_line("banner");
  screen.wait_key();
  EXPECT_EQ(screen.accept("name ? "), "list.doc");
  EXPECT_EQ(screen.accept("again ? "), "");
  screen.write_at(10, 10, "mean :  0.707");
  screen.clear_row_from(15, 10);
  RunError missing = io_error(101, "file open error", "file 'x.txt'");
  // The queued Abort makes raise throw JobEnd. The second call finds the queue empty, gets Ignore
  // and returns. Both calls log the error.
  EXPECT_THROW(raise(console, missing), JobEnd);
  EXPECT_NO_THROW(raise(console, missing));

  EXPECT_EQ(console.log, (std::vector<std::string>{
                             "clear", "line:banner", "wait_key", "accept:name ? ", "accept:again ? ",
                             "at:10,10:mean :  0.707", "clear_row:15,10", "error:I/O error 101",
                             "error:I/O error 101"}));
  ASSERT_EQ(console.errors.size(), 2u);
  EXPECT_EQ(console.errors[0].text, "file open error;file 'x.txt'");
}

TEST(ScriptedConsole, BreaksOnceAtTheChosenPoll) {
  ScriptedConsole console;
  console.break_at_poll = 3;
  // Each step is expected to poll once, which the final count of 4 after four steps checks.
  Session session{console, console};
  session.step();
  session.step();
  try {
    session.step();
    FAIL() << "no break";
  } catch (const JobEnd& end) {
    EXPECT_EQ(end.exit_code, 0);
  }
  // The fourth poll no longer equals 3, so no break happens.
  EXPECT_NO_THROW(session.step());
  EXPECT_EQ(console.polls, 4);
}

}  // namespace
}  // namespace vq::console
