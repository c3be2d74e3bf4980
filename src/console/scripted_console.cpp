/*
 * Stands in for the terminal in tests. Every output call appends one string to log in call order,
 * and replies are taken from the front of the answers and error_answers queues. poll() only counts
 * its calls until the chosen one.
 */
#include "console/scripted_console.h"

#include <utility>

namespace vq::console {

void ScriptedConsole::clear_screen() { log.emplace_back("clear"); }

void ScriptedConsole::write_line(std::string_view text) { log.push_back("line:" + std::string(text)); }

void ScriptedConsole::write_at(int row, int column, std::string_view text) {
  log.push_back("at:" + std::to_string(row) + "," + std::to_string(column) + ":" + std::string(text));
}

void ScriptedConsole::clear_row_from(int row, int column) {
  log.push_back("clear_row:" + std::to_string(row) + "," + std::to_string(column));
}

void ScriptedConsole::wait_key() { log.emplace_back("wait_key"); }

std::string ScriptedConsole::accept(std::string_view prompt) {
  log.push_back("accept:" + std::string(prompt));
  // When no scripted answers are left, an empty answer is returned.
  if (answers.empty()) return "";
  std::string answer = std::move(answers.front());
  answers.pop_front();
  return answer;
}

ErrorAnswer ScriptedConsole::on_error(const RunError& error) {
  // The error is logged and kept even when no answer is queued, and Ignore is used then.
  log.push_back("error:" + title_line(error));
  errors.push_back(error);
  if (error_answers.empty()) return ErrorAnswer::ignore;
  ErrorAnswer answer = error_answers.front();
  error_answers.pop_front();
  return answer;
}

void ScriptedConsole::poll() {
  ++polls;
  // The break fires only on the call where polls equals break_at_poll. Later calls keep counting
  // but never match again.
  if (break_at_poll && polls == *break_at_poll) throw JobEnd{0};
}

}  // namespace vq::console
