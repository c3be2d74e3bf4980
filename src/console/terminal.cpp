// The console on a curses screen.
//
// Everything the job writes goes to curses' standard screen and is shown at
// once.  Bytes go out as they are: curses is told that every byte from 0x80
// up is a printable character of its own, so Korean (EUC-KR) text passes
// through to a terminal that shows it, and nothing here converts between code
// pages.  Control bytes cannot go out raw without commanding the terminal, so
// they are shown as one reverse-video cell with the letter of their Ctrl key
// (Esc as a reverse '['); the answer itself keeps the byte.
//
// The break key is looked for in poll(), which the job calls before every
// statement: it counts calls and reads the clock only every few thousand,
// and it reads the keyboard at most every 50 ms.  Keys it reads that are not
// the break key are kept for the next wait or answer.
#include "console/terminal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/call_stack.h"
#include "common/disk_room.h"
#include "console/answer_editor.h"
#include "console/curses_cell.h"
#include "console/dialogue_text.h"
#include "console/key_codes.h"
#include "console/keyboard.h"
#include "console/message_box.h"

namespace vq::console {
namespace {

// How many poll() calls pass between two looks at the clock.
constexpr unsigned polls_per_clock_look = 2048;
// How often poll() reads the keyboard, at most.
constexpr auto keyboard_look_interval = std::chrono::milliseconds(50);
// Esc alone is a key: curses waits this long for the rest of a sequence.
constexpr int escape_delay_ms = 25;

bool console_running = false;

void put_byte(unsigned char byte) { waddch(stdscr, cell_for_byte(byte)); }

class TerminalConsole final : public Console {
 public:
  explicit TerminalConsole(std::string program_name);
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  void clear_screen() override;
  void write_line(std::string_view text) override;
  void write_at(int row, int column, std::string_view text) override;
  void clear_row_from(int row, int column) override;
  void wait_key() override;
  std::string accept(std::string_view prompt) override;
  void poll() override;
  void poll_times(std::size_t n, std::size_t& done) override;
  ErrorAnswer on_error(const RunError& error) override;

 private:
  void line_break();
  void put_text(std::string_view text);
  void erase_last_cell();
  // The break key's question; throws JobEnd{0} on "Yes".
  void ask_quit();
  void look_at_keyboard();
  bool confirm_ignore();
  std::string print_report(const RunError& error);
  std::vector<std::string> screen_rows();

  std::string program_name_;
  SCREEN* screen_ = nullptr;
  Keyboard keyboard_;
  bool alternate_screen_ = false;
  unsigned polls_ = 0;
  std::chrono::steady_clock::time_point last_look_;
  // poll() has ended the run once; it stays quiet while main shuts down.
  bool ended_ = false;
  // Why the run ended early (the error the user aborted on, or the break
  // key's Yes): printed below the last screen, since the box that showed it
  // goes with the screen.
  std::vector<std::string> ending_notes_;
};

TerminalConsole::TerminalConsole(std::string program_name)
    : program_name_(std::move(program_name)), last_look_(std::chrono::steady_clock::now()) {
  assert(!console_running);
  screen_ = newterm(nullptr, stdout, stdin);
  if (screen_ == nullptr) throw std::runtime_error("the terminal cannot be used");
  console_running = true;
  set_term(screen_);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  // No meta(): it would ask xterm to send Alt as an eighth bit, which hides
  // Alt-C among the Korean bytes; curses already passes 8-bit input through
  // on a tty that does not strip it.
  scrollok(stdscr, TRUE);
  set_escdelay(escape_delay_ms);
  use_legacy_coding(2);
  const char* enter_alternate = tigetstr("smcup");
  alternate_screen_ = enter_alternate != nullptr && enter_alternate != reinterpret_cast<char*>(-1) &&
                      *enter_alternate != '\0';
  Keyboard::install_signal_handlers();
  werase(stdscr);
  wmove(stdscr, 0, 0);
  wrefresh(stdscr);
}

TerminalConsole::~TerminalConsole() {
  std::vector<std::string> rows = screen_rows();
  endwin();
  delscreen(screen_);
  Keyboard::restore_signal_handlers();
  console_running = false;
  // Leaving the alternate screen takes the closing display with it; write the
  // rows that held anything again, as plain lines, where the shell goes on.
  if (alternate_screen_) {
    std::size_t first = 0;
    std::size_t last = rows.size();
    while (first < last && rows[first].empty()) ++first;
    while (last > first && rows[last - 1].empty()) --last;
    for (std::size_t i = first; i < last; ++i) {
      std::fwrite(rows[i].data(), 1, rows[i].size(), stdout);
      std::fputc('\n', stdout);
    }
  }
  // Without an alternate screen the rows are still there and the cursor is
  // on the bottom one, which the notes must not write over.
  if (!alternate_screen_ && !ending_notes_.empty() && !rows.empty() && !rows.back().empty())
    std::fputc('\n', stdout);
  for (const std::string& note : ending_notes_) {
    std::fwrite(note.data(), 1, note.size(), stdout);
    std::fputc('\n', stdout);
  }
  std::fflush(stdout);
}

std::vector<std::string> TerminalConsole::screen_rows() {
  std::vector<std::string> rows;
  int height = getmaxy(stdscr);
  int width = getmaxx(stdscr);
  for (int y = 0; y < height; ++y) {
    std::string row;
    for (int x = 0; x < width; ++x) {
      row.push_back(static_cast<char>(mvwinch(stdscr, y, x) & A_CHARTEXT));
    }
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(std::move(row));
  }
  return rows;
}

void TerminalConsole::line_break() {
  int bottom = getmaxy(stdscr) - 1;
  int row = getcury(stdscr);
  if (row >= bottom) {
    wscrl(stdscr, 1);
    wmove(stdscr, bottom, 0);
  } else {
    wmove(stdscr, row + 1, 0);
  }
}

void TerminalConsole::put_text(std::string_view text) {
  for (char c : text) put_byte(static_cast<unsigned char>(c));
}

void TerminalConsole::clear_screen() {
  werase(stdscr);
  wmove(stdscr, 0, 0);
  wrefresh(stdscr);
}

void TerminalConsole::write_line(std::string_view text) {
  line_break();
  put_text(text);
  wrefresh(stdscr);
}

void TerminalConsole::write_at(int row, int column, std::string_view text) {
  wmove(stdscr, row, column);
  put_text(text);
  wrefresh(stdscr);
}

void TerminalConsole::clear_row_from(int row, int column) {
  wmove(stdscr, row, column);
  wclrtoeol(stdscr);
  wrefresh(stdscr);
}

void TerminalConsole::wait_key() {
  write_line("Press any key to continue ... ");
  for (;;) {
    std::optional<int> key = keyboard_.read(-1);
    if (!key) continue;
    if (*key == keys::break_key) {
      ask_quit();
      continue;
    }
    if (!keys::is_function_key(*key)) return;
  }
}

// Back, blank, back: the blank is put without moving the cursor, so that the
// bottom-right cell does not scroll the screen.
void TerminalConsole::erase_last_cell() {
  int row = getcury(stdscr);
  int column = getcurx(stdscr);
  if (column > 0) {
    --column;
  } else if (row > 0) {
    --row;
    column = getmaxx(stdscr) - 1;
  } else {
    return;
  }
  wmove(stdscr, row, column);
  chtype blank[] = {' ', 0};
  waddchnstr(stdscr, blank, 1);
}

std::string TerminalConsole::accept(std::string_view prompt) {
  write_line(prompt);
  AnswerEditor editor;
  while (!editor.done()) {
    std::optional<int> key = keyboard_.read(-1);
    if (!key) continue;
    if (*key == keys::break_key) {
      ask_quit();
      continue;
    }
    switch (editor.key(*key)) {
      case Echo::byte: put_byte(static_cast<unsigned char>(editor.answer().back())); break;
      case Echo::bell: beep(); break;
      case Echo::erase: erase_last_cell(); break;
      case Echo::nothing:
      case Echo::done: break;
    }
    wrefresh(stdscr);
  }
  return editor.answer();
}

void TerminalConsole::ask_quit() {
  TypeaheadHold hold(keyboard_);
  MessageBox question{std::string(quit_title), quit_lines(program_name_), quit_choices(), ""};
  if (choose(keyboard_, question) == quit_yes) {
    ending_notes_.emplace_back(stopped_line);
    throw JobEnd{0};
  }
}

void TerminalConsole::poll() {
  if (++polls_ < polls_per_clock_look || ended_) return;
  polls_ = 0;
  try {
    if (Keyboard::terminating()) throw JobEnd{2};
    auto now = std::chrono::steady_clock::now();
    if (now - last_look_ < keyboard_look_interval) return;
    last_look_ = now;
    look_at_keyboard();
  } catch (const JobEnd&) {
    ended_ = true;
    throw;
  }
}

void TerminalConsole::poll_times(std::size_t n, std::size_t& done) {
  // The polls between two looks at the clock only count: they are counted
  // in one go, and the poll that looks is made as such.
  while (done < n) {
    if (ended_) {
      done = n;
      return;
    }
    std::size_t quiet = polls_per_clock_look - 1 - polls_;
    if (n - done <= quiet) {
      polls_ += static_cast<unsigned>(n - done);
      done = n;
      return;
    }
    polls_ += static_cast<unsigned>(quiet);
    done += quiet;
    poll();
    ++done;
  }
}

void TerminalConsole::look_at_keyboard() {
  while (std::optional<int> key = keyboard_.read_terminal(0)) {
    if (*key == keys::break_key) {
      ask_quit();
    } else {
      keyboard_.push_back(*key);
    }
  }
}

bool TerminalConsole::confirm_ignore() {
  MessageBox question{"", ignore_warning_lines(), ignore_warning_choices(), ""};
  return choose(keyboard_, question) == ignore_yes;
}

std::string TerminalConsole::print_report(const RunError& error) {
  std::string report;
  for (const std::string& line : report_lines(error, call_chain())) report += line + '\n';
  const std::string path(report_file);
  struct stat before {};
  bool existed = ::lstat(path.c_str(), &before) == 0;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return "Could not write " + path;
  struct stat opened {};
  bool sized = ::fstat(fd, &opened) == 0;
  bool written = sized && write_all(fd, report);
  // A disk that fills in the middle of a report takes part of it: the file
  // is cut back to the reports it held, and one made for this report goes.
  if (!written && !existed) {
    ::unlink(path.c_str());
  } else if (!written && sized) {
    [[maybe_unused]] int cut = ::ftruncate(fd, opened.st_size);
  }
  if (::close(fd) != 0) written = false;
  if (!written) return "Could not write " + path;
  return "Report appended to " + path;
}

ErrorAnswer TerminalConsole::on_error(const RunError& error) {
  // Nobody is left to answer once the terminal has gone or the run was told
  // to end.
  if (Keyboard::terminating()) return ErrorAnswer::abort;
  TypeaheadHold hold(keyboard_);
  MessageBox dialogue{"", error_lines(error), error_choices(error.fatal), ""};
  int current = 0;
  for (;;) {
    int picked = choose(keyboard_, dialogue, current);
    std::string choice;
    if (picked >= 0) {
      current = picked;
      choice = dialogue.choices[picked];
    } else if (!error.fatal) {
      choice = "Ignore";  // Esc
    }
    if (choice == "Abort") {
      ending_notes_.push_back(ending_error_line(error));
      return ErrorAnswer::abort;
    }
    if (choice == "Ignore") {
      if (confirm_ignore()) return ErrorAnswer::ignore;
    } else if (choice == "Callstack") {
      show_until_key(keyboard_, "Callstack", callstack_lines(call_chain()));
    } else if (choice == "Debug") {
      show_until_key(keyboard_, "Debug", debug_lines(error));
    } else if (choice == "Print") {
      dialogue.footer = print_report(error);
    }
  }
}

}  // namespace

std::unique_ptr<Console> make_terminal_console(std::string program_name) {
  return std::make_unique<TerminalConsole>(std::move(program_name));
}

}  // namespace vq::console
