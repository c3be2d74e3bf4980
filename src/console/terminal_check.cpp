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

// Whether curses knows the terminal type in TERM.
bool terminal_type_known() {
  int status = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) return false;
  del_curterm(cur_term);
  cur_term = nullptr;
  return true;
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
  if (!terminal_type_known()) {
    const char* type = std::getenv("TERM");
    return name + ": unknown terminal type '" + (type ? type : "") + "' (set TERM)";
  }
  // A size that cannot be told is left to curses, which has its own defaults.
  if (auto size = screen_size()) return size_problem(program_name, *size);
  return std::nullopt;
}

}  // namespace vq::console
