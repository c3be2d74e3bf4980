// Run-time errors of the job.
//
// The job handles no error itself: every failure of a table, file or field
// operation becomes a RunError handed to one ErrorHandler at the point where it
// happens.  The handler answers Ignore (the failed operation returns and the job
// goes on in the state its operation defines) or Abort (raise() throws JobEnd,
// which unwinds to main; main closes every table and exits with 2).  The break
// key's "Yes" unwinds the same way with exit code 0.
#pragma once

#include <string>
#include <string_view>

namespace vq {

enum class ErrorKind { run_time, io };

struct RunError {
  ErrorKind kind = ErrorKind::run_time;
  int code = 0;
  int severity = 2;
  // Shown one line per ';'-separated part.
  std::string text;
  // A fatal error cannot be ignored: the dialogue offers no "Ignore".
  bool fatal = false;
};

// "Run-time" or "I/O": the first word of the error box's title line.
std::string_view kind_name(ErrorKind kind);

// "Run-time error 205": the title line of the error box.
std::string title_line(const RunError& error);

enum class ErrorAnswer { abort, ignore };

class ErrorHandler {
 public:
  virtual ~ErrorHandler() = default;
  virtual ErrorAnswer on_error(const RunError& error) = 0;
};

// Goes on after every error without showing it: for an open whose failure
// the caller reports in words of its own, and for what is still written
// after the user chose to stop.
class IgnoreErrors final : public ErrorHandler {
 public:
  ErrorAnswer on_error(const RunError&) override { return ErrorAnswer::ignore; }
};

// Thrown to end the run: exit code 2 after Abort, 0 after the break key.
// Nothing but main catches it.
struct JobEnd {
  int exit_code;
};

// Hands the error to the handler.  Returns when the user ignores it; throws
// JobEnd{2} on Abort (and for a fatal error whatever the answer).
void raise(ErrorHandler& handler, const RunError& error);

// The table engine's wording: "DBFIDX:<operation>;<message>;RTE <code> (<description>)".
RunError engine_error(int code, std::string_view operation, std::string_view message,
                      std::string_view description);

// I/O error with its description and the text, e.g. 101, "file open error", "file 'text.txt'".
RunError io_error(int code, std::string_view description, std::string_view text);

}  // namespace vq
