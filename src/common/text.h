// Byte-wise text helpers.  Text is bytes throughout: no code page, and case
// changes touch the ASCII letters only.  "Blank" means the byte 0x20 alone.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vq {

std::string_view trim(std::string_view text);    // trailing blanks removed
std::string_view ltrim(std::string_view text);   // leading blanks removed
std::string_view alltrim(std::string_view text); // both

// Position (from 1) of the first occurrence of needle in haystack; 0 when it
// does not occur or the needle is empty.
std::size_t at(std::string_view needle, std::string_view haystack);

// The text from position start (from 1) to its end; empty beyond the end.
std::string_view substr_from(std::string_view text, std::size_t start);

std::string upper(std::string_view text);
std::string lower(std::string_view text);

// Comparison with a literal as the job's comparisons behave: unsigned bytes
// over the shorter length; then a shorter left text is smaller, and a longer
// one (like anything compared with "") is equal.
int compare_with_literal(std::string_view left, std::string_view literal);
inline bool less_than_literal(std::string_view left, std::string_view literal) {
  return compare_with_literal(left, literal) < 0;
}
inline bool greater_than_literal(std::string_view left, std::string_view literal) {
  return compare_with_literal(left, literal) > 0;
}

}  // namespace vq
