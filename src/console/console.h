// The text console as the job meets it.  The job talks to this interface
// only; the terminal implementation (curses) and the scripted test double
// stand behind it.  It is also where run-time errors and the break key meet
// the user, so it is the job's ErrorHandler and BreakKey.
//
// Rows and columns count from 0 at the top-left corner.
#pragma once

#include <string>
#include <string_view>

#include "common/run_error.h"
#include "common/session.h"

namespace vq::console {

class Console : public ErrorHandler, public BreakKey {
 public:
  // Whole screen blank, cursor at row 0, column 0.
  virtual void clear_screen() = 0;
  // A line break (cursor to column 0 of the next row), then the text.
  virtual void write_line(std::string_view text) = 0;
  // The text from that row and column; the cursor ends after it.
  virtual void write_at(int row, int column, std::string_view text) = 0;
  // Blanks the row from the column to the right edge; the cursor stays there.
  virtual void clear_row_from(int row, int column) = 0;
  // Writes "Press any key to continue ... " as a line and waits for a key
  // (F1 and function keys do not end the wait).
  virtual void wait_key() = 0;
  // Writes the prompt as a line and returns the typed answer, exactly as typed.
  virtual std::string accept(std::string_view prompt) = 0;
};

}  // namespace vq::console
