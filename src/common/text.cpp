/*
 * Byte-wise string helpers. trim, ltrim, alltrim and substr_from return views into their argument,
 * while upper and lower return new strings. at and substr_from count positions from 1.
 * compare_with_literal gives the job's prefix-style comparison that the header's two inline
 * wrappers build on.
 */
#include "common/text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vq {

std::string_view trim(std::string_view text) {
  // Fields are padded with blanks to their width (a title's to 999 bytes):
  // 32 and then eight at a time first.
  constexpr std::uint64_t eight_blanks = 0x2020202020202020ULL;
  // True when the given number of 8-byte words just before end are all blanks. memcpy reads each
  // word with no alignment needed, and OR-ing the XORs turns all of them into one test.
  auto blanks_end_at = [text](std::size_t end, std::size_t words) {
    std::uint64_t differ = 0;
    for (std::size_t k = 1; k <= words; ++k) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + end - k * sizeof word, sizeof word);
      differ |= word ^ eight_blanks;
    }
    return differ == 0;
  };
  std::size_t end = text.size();
  while (end >= 4 * sizeof(std::uint64_t) && blanks_end_at(end, 4)) end -= 4 * sizeof(std::uint64_t);
  while (end >= sizeof(std::uint64_t) && blanks_end_at(end, 1)) end -= sizeof(std::uint64_t);
  while (end > 0 && text[end - 1] == ' ') --end;
  return text.substr(0, end);
}

std::string_view ltrim(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  return text.substr(start);
}

std::string_view alltrim(std::string_view text) { return ltrim(trim(text)); }

std::size_t at(std::string_view needle, std::string_view haystack) {
  // An empty needle gives 0, although find would report it at position 0.
  if (needle.empty()) return 0;
  std::size_t position = haystack.find(needle);
  return position == std::string_view::npos ? 0 : position + 1;
}

std::string_view substr_from(std::string_view text, std::size_t start) {
  // Start 0 is treated as 1, which is the whole text.
  if (start == 0) start = 1;
  if (start > text.size()) return {};
  return text.substr(start - 1);
}

std::string upper(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}

std::string lower(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return result;
}

int compare_with_literal(std::string_view left, std::string_view literal) {
  std::size_t n = std::min(left.size(), literal.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto a = static_cast<unsigned char>(left[i]);
    auto b = static_cast<unsigned char>(literal[i]);
    // Bytes compare as unsigned, so a byte such as 0xB0 sorts above a blank.
    if (a != b) return a < b ? -1 : 1;
  }
  // After a matching common prefix, a shorter left is smaller, and an equal or longer one gives 0,
  // so "  x" equals " " and anything equals "".
  return left.size() < literal.size() ? -1 : 0;
}

}  // namespace vq
