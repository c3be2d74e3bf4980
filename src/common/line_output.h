// Where the job's lines go: the console, and printer output directed to a
// file.  A line reaches the printer file as CR LF followed by its text,
// written at once, so a file grows line by line and is complete as soon as
// its last line is written.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/run_error.h"

namespace vq {

class LineOutput {
 public:
  using ConsoleLine = std::function<void(std::string_view)>;

  LineOutput(ErrorHandler& errors, ConsoleLine console) : errors_(errors), console_(std::move(console)) {}
  ~LineOutput();
  LineOutput(const LineOutput&) = delete;
  LineOutput& operator=(const LineOutput&) = delete;

  void set_console(bool on) { console_on_ = on; }
  void set_printer(bool on) { printer_on_ = on; }
  // Closes the current target without a further byte, then creates (or
  // empties) the named file in the working directory and makes it the
  // target.  When it cannot, raises I/O error 101 with the file's full path;
  // printer output is then off and there is no target.
  void set_printer_target(const std::string& file_name);

  // One line to every output that is on.  A line that cannot be written to
  // the printer file raises I/O error 103 with the file's full path; the
  // file is then closed as it stands, and printer output is off.
  void line(std::string_view text = {});

 private:
  void close_target();

  ErrorHandler& errors_;
  ConsoleLine console_;
  bool console_on_ = true;
  bool printer_on_ = false;
  int target_ = -1;
  std::string target_path_;
};

}  // namespace vq
