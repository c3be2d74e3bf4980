// The console on a real terminal, through curses.
//
// main asks terminal_problem() before it touches any file; when it answers
// nothing, make_terminal_console() takes over the terminal until the console
// is destroyed, which gives the terminal back as it was and then prints the
// last screen's rows on it, so that the closing display is still there to
// read after the run (terminals with an alternate screen would otherwise take
// it away with them).  Below them it prints why the run ended early, when it
// did: the error the user aborted on, or that the break key stopped it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"

namespace vq::console {

// The smallest screen the dialogue fits on.
inline constexpr int min_columns = 70;
inline constexpr int min_rows = 23;

struct ScreenSize {
  int columns;
  int rows;
};

// Standard input and output are both terminals.
bool terminal_available();

// The size of the terminal on standard output, as curses will see it
// (LINES and COLUMNS in the environment win); nothing when it cannot be told.
std::optional<ScreenSize> screen_size();

// The one-line complaint about a screen of that size, or nothing when it is
// big enough.
std::optional<std::string> size_problem(std::string_view program_name, ScreenSize size);

// Why the console cannot run here, as one line for stderr (no line break),
// or nothing when it can: not a terminal, an unknown terminal type, a type
// that cannot place the cursor, or a screen smaller than min_columns x
// min_rows.
std::optional<std::string> terminal_problem(std::string_view program_name);

// Takes over the terminal.  program_name (argv[0] without its directory)
// names the program in the break key's question.  One at a time.
std::unique_ptr<Console> make_terminal_console(std::string program_name);

}  // namespace vq::console
