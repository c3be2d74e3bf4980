// A console for tests of the job: it shows nothing and reads no keyboard.
//
// Every output call is logged as one string:
//   "clear"                  clear_screen()
//   "line:<text>"            write_line(text)
//   "at:<row>,<column>:<text>"  write_at(row, column, text)
//   "clear_row:<row>,<column>"  clear_row_from(row, column)
//   "wait_key"               wait_key() (it returns at once)
//   "accept:<prompt>"        accept(prompt)
//   "error:<title line>"     on_error(error)
// accept() answers from `answers` in order ("" once they run out); on_error()
// records the error and answers from `error_answers` (Ignore once they run
// out).  poll() counts its calls and, when `break_at_poll` is set, throws
// JobEnd{0} on that call (counting from 1) and never again.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"

namespace vq::console {

class ScriptedConsole final : public Console {
 public:
  std::vector<std::string> log;
  std::deque<std::string> answers;
  std::deque<ErrorAnswer> error_answers;
  std::vector<RunError> errors;
  std::optional<long> break_at_poll;
  long polls = 0;

  void clear_screen() override;
  void write_line(std::string_view text) override;
  void write_at(int row, int column, std::string_view text) override;
  void clear_row_from(int row, int column) override;
  void wait_key() override;
  std::string accept(std::string_view prompt) override;
  ErrorAnswer on_error(const RunError& error) override;
  void poll() override;
};

}  // namespace vq::console
