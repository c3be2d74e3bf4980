// Erasing files of the working directory.  Neither function reports anything:
// a name that matches nothing, or a file that cannot be deleted, is passed
// over.  A read-only file (no write permission bits) cannot be deleted, also
// when we run as root, and neither can a directory.
#pragma once

#include <string_view>

namespace vq {

// A name holding '*', '?' or '[' is a pattern ('*' any run, '?' one
// character, '[...]' one character of a set) matched against the names of the
// working directory's files, case-sensitively; any other name is one file.
void erase_files(std::string_view name_or_pattern);

}  // namespace vq
