// Appending a text file to a table as fixed-width lines.
//
// Each read takes bytes up to and including a line feed, but never more than
// the read size (the record length + 2 per field + 1024, less one), so a long
// line is read in pieces and each piece becomes a record of its own.  The
// bytes after a NUL are dropped, trailing CR, LF and Ctrl-Z bytes removed, and
// what is left is dealt out to the fields by their widths.
#pragma once

#include <string>
#include <string_view>

#include "worktables/workspace.h"

namespace vq::worktables {

// "words" -> "words.txt": blanks around the name removed, ".txt" added unless
// a full stop stands after the last directory separator (and not first).
std::string completed_text_file_name(std::string_view name);

// Appends every read of the file to the current area's table.  A file that
// cannot be opened raises I/O error 101 and appends nothing.
bool append_from_text(Workspace& ws, std::string_view file_name);

}  // namespace vq::worktables
