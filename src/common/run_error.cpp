/*
 * Builds the RunError values the job reports and passes them to the handler. kind_name and
 * title_line give the error box's title, engine_error and io_error fill in the two wordings, and
 * raise turns an Abort answer or a fatal error into JobEnd{2}.
 */
#include "common/run_error.h"

namespace vq {

std::string_view kind_name(ErrorKind kind) {
  // Any kind other than io reads as Run-time.
  return kind == ErrorKind::io ? "I/O" : "Run-time";
}

std::string title_line(const RunError& error) {
  return std::string(kind_name(error.kind)) + " error " + std::to_string(error.code);
}

void raise(ErrorHandler& handler, const RunError& error) {
  // The handler is asked even for a fatal error, so the error is still reported; a fatal error
  // then ends the run whatever the answer.
  ErrorAnswer answer = handler.on_error(error);
  if (answer == ErrorAnswer::abort || error.fatal) throw JobEnd{2};
}

RunError engine_error(int code, std::string_view operation, std::string_view message,
                      std::string_view description) {
  RunError error;
  error.kind = ErrorKind::run_time;
  error.code = code;
  // For code 205 this gives "DBFIDX:<operation>;<message>;RTE 205 (<description>)", and each ';'
  // starts a new line in the box; severity keeps its default.
  error.text = "DBFIDX:" + std::string(operation) + ";" + std::string(message) + ";RTE " +
               std::to_string(code) + " (" + std::string(description) + ")";
  return error;
}

RunError io_error(int code, std::string_view description, std::string_view text) {
  RunError error;
  error.kind = ErrorKind::io;
  error.code = code;
  error.text = std::string(description) + ";" + std::string(text);
  return error;
}

}  // namespace vq
