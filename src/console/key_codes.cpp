// The key table of key_codes.h.  Curses names are matched as text so that the
// table needs no curses header and reads the same as the comment above it.
#include "console/key_codes.h"

#include <array>
#include <charconv>
#include <string>

namespace vq::console::keys {
namespace {

struct NamedKey {
  std::string_view name;
  int code;
};

// Keys curses reports under their standard names.
constexpr std::array<NamedKey, 23> standard_keys{{
    {"KEY_UP", up},         {"KEY_DOWN", down},      {"KEY_LEFT", left},
    {"KEY_RIGHT", right},   {"KEY_HOME", 1},         {"KEY_END", 6},
    {"KEY_PPAGE", 18},      {"KEY_NPAGE", 3},        {"KEY_IC", 22},
    {"KEY_DC", 7},          {"KEY_BACKSPACE", backspace}, {"KEY_ENTER", enter},
    {"KEY_BTAB", 271},      {"KEY_SR", up},          {"KEY_SF", down},
    {"KEY_SLEFT", left},    {"KEY_SRIGHT", right},   {"KEY_SHOME", 1},
    {"KEY_SEND", 6},        {"KEY_SPREVIOUS", 18},   {"KEY_SNEXT", 3},
    {"KEY_SIC", 22},        {"KEY_SDC", 7},
}};

// Keys with modifiers that curses reports under the terminal's extended
// names: a base name and a digit, 2 Shift, 3 Alt, 4 Shift-Alt, 5 Ctrl,
// 6 Shift-Ctrl, 7 Ctrl-Alt.
struct ModifiedKey {
  std::string_view base;
  int plain;
  int ctrl;
  int alt;
};
constexpr std::array<ModifiedKey, 10> modified_keys{{
    {"kUP", up, 397, 408},    {"kDN", down, 401, 416},  {"kLFT", left, 26, 411},
    {"kRIT", right, 2, 413},  {"kHOM", 1, 29, 407},     {"kEND", 6, 23, 415},
    {"kPRV", 18, 31, 409},    {"kNXT", 3, 30, 417},     {"kIC", 22, 402, 418},
    {"kDC", 7, 403, 419},
}};

// F1..F12 in the groups plain, Shift, Ctrl, Alt.
constexpr std::array<std::array<int, 12>, 4> function_keys{{
    {f1, -1, -2, -3, -4, -5, -6, -7, -8, -9, -40, -41},
    {-10, -11, -12, -13, -14, -15, -16, -17, -18, -19, -42, -43},
    {-20, -21, -22, -23, -24, -25, -26, -27, -28, -29, -44, -45},
    {-30, -31, -32, -33, -34, -35, -36, -37, -38, -39, -46, -47},
}};

std::optional<int> function_key_code(std::string_view name) {
  constexpr std::string_view prefix = "KEY_F(";
  if (!name.starts_with(prefix) || !name.ends_with(")")) return std::nullopt;
  std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - 1);
  int number = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc{} || end != digits.data() + digits.size() || number < 1) {
    return std::nullopt;
  }
  // The terminal numbers modified function keys on: F13-F24 Shift, F25-F36
  // Ctrl, F37-F48 Ctrl-Shift, F49-F60 Alt, F61-F72 Alt-Shift.
  constexpr std::array<int, 6> group_of_block{0, 1, 2, 2, 3, 3};
  int key = (number - 1) % 12;
  int block = (number - 1) / 12;
  int group = block < 6 ? group_of_block[block] : 0;
  return function_keys[group][key];
}

std::optional<int> modified_key_code(std::string_view name) {
  if (name.empty()) return std::nullopt;
  char modifier = name.back();
  if (modifier < '2' || modifier > '7') return std::nullopt;
  std::string_view base = name.substr(0, name.size() - 1);
  for (const ModifiedKey& key : modified_keys) {
    if (key.base != base) continue;
    if (modifier == '2') return key.plain;
    if (modifier == '3' || modifier == '4' || modifier == '7') return key.alt;
    return key.ctrl;
  }
  return std::nullopt;
}

}  // namespace

std::optional<int> code_for_key_name(std::string_view name) {
  for (const NamedKey& key : standard_keys) {
    if (key.name == name) return key.code;
  }
  if (auto code = function_key_code(name)) return code;
  // Shift alone has no digit in the extended names ("kUP", "kDN").
  if (name == "kUP") return up;
  if (name == "kDN") return down;
  return modified_key_code(name);
}

int code_for_byte(int byte) {
  switch (byte) {
    case ctrl_c: return break_key;
    case 0x7F: return backspace;
    case '\n': return enter;
    default: return byte;
  }
}

std::optional<int> code_for_escaped_byte(int byte) {
  // Alt-letter codes follow the keyboard rows: QWERTYUIOP, ASDFGHJKL, ZXCVBNM.
  constexpr std::array<std::pair<std::string_view, int>, 3> rows{{
      {"QWERTYUIOP", 272}, {"ASDFGHJKL", 286}, {"ZXCVBNM", 300}}};
  if (byte == ctrl_c) return break_key;
  if (byte >= 'a' && byte <= 'z') byte = byte - 'a' + 'A';
  for (const auto& [letters, first] : rows) {
    std::size_t at = letters.find(static_cast<char>(byte));
    if (byte > 0 && byte < 0x80 && at != std::string_view::npos) {
      return first + static_cast<int>(at);
    }
  }
  if (byte >= '1' && byte <= '9') return 376 + (byte - '1');
  if (byte == '0') return 385;
  return std::nullopt;
}

}  // namespace vq::console::keys
