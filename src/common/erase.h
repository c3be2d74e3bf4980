// Files of the working directory: erasing them, telling a read-only one,
// and naming one by its full path.  Neither function reports anything:
// a name that matches nothing, or a file that cannot be deleted, is passed
// over.  A read-only file (no write permission bits) cannot be deleted, also
// when we run as root, and neither can a directory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vq {

// A name holding '*', '?' or '[' is a pattern ('*' any run, '?' one
// character, '[...]' one character of a set) matched against the names of the
// working directory's files, case-sensitively; any other name is one file.
// A read-only file (one without write permission bits) is left alone, as the
// user protected it; that holds even when running as root.
void erase_files(std::string_view name_or_pattern);

// Whether the path names a file without write permission bits.
bool is_read_only(const std::string& path);

// A count that moves whenever this process removes, renames, creates,
// empties or cuts a file.  What is known of a file stays true for as long as
// the count stands still and nothing wrote to the file.
std::uint64_t file_changes();
void note_file_change();

// The absolute form of a name relative to the working directory, as error
// texts name files.
std::string full_path(const std::string& path);

}  // namespace vq
