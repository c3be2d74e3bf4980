// The words of the console's boxes: the break key's question, the error box,
// the question before an error is ignored, and what Callstack, Debug and
// Print show.  Kept apart from the drawing so that the texts can be checked
// without a terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/run_error.h"

namespace vq::console {

// The parts of a text between ';', in order; "a;;b" has an empty middle line.
std::vector<std::string> split_lines(std::string_view text);

// Each line cut into pieces of at most width bytes, so that nothing falls
// off the edge of a box; an empty line stays one empty line.
std::vector<std::string> wrap_lines(const std::vector<std::string>& lines, std::size_t width);

inline constexpr std::string_view quit_title = "Quit ...";
std::vector<std::string> quit_lines(std::string_view program_name);
std::vector<std::string> quit_choices();  // "No", "Yes"
inline constexpr int quit_yes = 1;

// The error box: the title line, then one line per part of the text.
std::vector<std::string> error_lines(const RunError& error);
// "Abort", "Ignore", "Callstack", "Debug", "Print"; without "Ignore" and
// "Debug" when the error is fatal.
std::vector<std::string> error_choices(bool fatal);

std::vector<std::string> ignore_warning_lines();
std::vector<std::string> ignore_warning_choices();  // "No,error message", "Yes,ignore error"
inline constexpr int ignore_yes = 1;

// Callstack: the chain, outermost first, or a note when it is empty.
std::vector<std::string> callstack_lines(const std::vector<std::string>& chain);
// Debug: everything the error value holds.
std::vector<std::string> debug_lines(const RunError& error);
// Print: the error box's lines, then the call chain, then an empty line.
std::vector<std::string> report_lines(const RunError& error, const std::vector<std::string>& chain);

// What stays on the terminal after the run, below the last screen: why it
// ended early.  The error it was aborted on as one line, its parts joined by
// ": " ("I/O error 101: file open error: file 'text.txt'"), with control
// bytes in caret notation ("^[" for Esc) so that none of them commands the
// terminal.
std::string ending_error_line(const RunError& error);
inline constexpr std::string_view stopped_line =
    "The run was stopped before its end; the files it was writing are incomplete.";

// Where Print appends its report, in the working directory.
inline constexpr std::string_view report_file = "vq-error.txt";

}  // namespace vq::console
