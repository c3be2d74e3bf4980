// The checks main makes before the console takes over the terminal.  They
// live apart from terminal.cpp because the terminfo header they need defines
// names (clear_screen, lines, columns) that the console itself uses.
#include "console/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <curses.h>
#include <term.h>
// Capability names that would shadow ordinary words below.
#undef columns
#undef lines

namespace vq::console {
namespace {

int positive_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return 0;
  int number = std::atoi(value);
  return number > 0 ? number : 0;
}

enum class TerminalType { unknown, cannot_place_cursor, usable };

// What curses makes of the terminal type in TERM.  The console writes at
// fixed rows and draws its boxes in the middle of the screen, so it needs to
// put the cursor on any cell: a type without cursor addressing (dumb) would
// get everything as one run-on line.  Clearing is not asked for: curses
// blanks the rows itself on a terminal it can address.
TerminalType terminal_type() {
  int status = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) return TerminalType::unknown;
  const char* address = tigetstr("cup");
  bool addressable = address != nullptr && address != reinterpret_cast<char*>(-1) && *address != '\0';
  del_curterm(cur_term);
  cur_term = nullptr;
  return addressable ? TerminalType::usable : TerminalType::cannot_place_cursor;
}

}  // namespace

bool terminal_available() { return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1; }

std::optional<ScreenSize> screen_size() {
  ScreenSize size{0, 0};
  struct winsize window {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) == 0) {
    size.columns = window.ws_col;
    size.rows = window.ws_row;
  }
  if (int columns = positive_env("COLUMNS")) size.columns = columns;
  if (int rows = positive_env("LINES")) size.rows = rows;
  if (size.columns <= 0 || size.rows <= 0) return std::nullopt;
  return size;
}

std::optional<std::string> size_problem(std::string_view program_name, ScreenSize size) {
  if (size.columns >= min_columns && size.rows >= min_rows) return std::nullopt;
  return std::string(program_name) + ": the terminal has " + std::to_string(size.columns) +
         " columns and " + std::to_string(size.rows) + " rows; at least " +
         std::to_string(min_columns) + " columns and " + std::to_string(min_rows) +
         " rows are needed";
}

std::optional<std::string> terminal_problem(std::string_view program_name) {
  std::string name(program_name);
  if (!terminal_available()) return name + ": standard input and output must be a terminal";
  const char* type = std::getenv("TERM");
  std::string type_name = type != nullptr ? type : "";
  switch (terminal_type()) {
    case TerminalType::unknown: return name + ": unknown terminal type '" + type_name + "' (set TERM)";
    case TerminalType::cannot_place_cursor:
      return name + ": the terminal type '" + type_name + "' cannot place the cursor; run " + name +
             " in a full-screen terminal such as xterm";
    case TerminalType::usable: break;
  }
  // A size that cannot be told is left to curses, which has its own defaults.
  if (auto size = screen_size()) return size_problem(program_name, *size);
  return std::nullopt;
}

}  // namespace vq::console
