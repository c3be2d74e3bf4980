/*
 * Checks the key table of key_codes against the codes it documents: curses key names, raw bytes,
 * bytes after Esc, and the function-key test. Each case pairs a name or byte with the code
 * expected, or with none when the key has no code.
 */
#include "console/key_codes.h"

#include <gtest/gtest.h>

namespace vq::console::keys {
namespace {

TEST(KeyCodes, NamedKeysHaveTheirClassicCodes) {
  struct Case {
    const char* name;
    std::optional<int> code;
  };
  // For KEY_F(n) past 12, n-1 splits into a block of 12 and a key. F26 and F38 both give Ctrl-F2
  // (-21), F50 gives Alt-F2 (-31), F60 Alt-F12 (-47) and F63 Alt-F3 (-32). kLFT6 reads as Ctrl,
  // kRIT7 as Alt, and kDC2 as plain Del.
  const Case cases[] = {
      {"KEY_UP", 5},        {"KEY_DOWN", 24},      {"KEY_LEFT", 19},   {"KEY_RIGHT", 4},
      {"KEY_HOME", 1},      {"KEY_END", 6},        {"KEY_PPAGE", 18},  {"KEY_NPAGE", 3},
      {"KEY_IC", 22},       {"KEY_DC", 7},         {"KEY_BACKSPACE", 8}, {"KEY_ENTER", 13},
      {"KEY_BTAB", 271},    {"KEY_SLEFT", 19},     {"kUP", 5},         {"kLFT5", 26},
      {"kRIT5", 2},         {"kHOM5", 29},         {"kEND5", 23},      {"kPRV5", 31},
      {"kNXT5", 30},        {"kUP5", 397},         {"kDN3", 416},      {"kLFT6", 26},
      {"kRIT7", 413},       {"kDC2", 7},
      {"KEY_F(1)", 28},     {"KEY_F(2)", -1},      {"KEY_F(10)", -9},  {"KEY_F(11)", -40},
      {"KEY_F(12)", -41},   {"KEY_F(13)", -10},    {"KEY_F(14)", -11}, {"KEY_F(26)", -21},
      {"KEY_F(38)", -21},   {"KEY_F(50)", -31},    {"KEY_F(60)", -47}, {"KEY_F(63)", -32},
      {"KEY_RESIZE", std::nullopt}, {"KEY_MOUSE", std::nullopt}, {"KEY_F(x)", std::nullopt},
      {"kLFT9", std::nullopt},      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(code_for_key_name(c.name), c.code) << c.name;
}

TEST(KeyCodes, EveryFunctionKeyButF1IsNegative) {
  // Numbers 2 to 63 reach every modifier block, so F1 stays the only function key with a positive
  // code.
  for (int number = 2; number <= 63; ++number) {
    std::string name = "KEY_F(" + std::to_string(number) + ")";
    ASSERT_LT(*code_for_key_name(name), 0) << name;
  }
}

TEST(KeyCodes, BytesAndEscapedBytes) {
  const std::pair<int, int> bytes[] = {
      {'a', 'a'}, {' ', ' '}, {0xB0, 0xB0}, {0xFF, 0xFF}, {27, 27}, {9, 9},
      {13, 13},   {10, 13},   {8, 8},       {0x7F, 8},    {3, break_key}, {7, 7},
  };
  for (auto [byte, code] : bytes) EXPECT_EQ(code_for_byte(byte), code) << byte;

  // Esc followed by a byte outside the Alt letter rows and digits (CR, Esc itself, '[', a high
  // byte) gives no code, so the two are read as separate keys.
  const std::pair<int, std::optional<int>> escaped[] = {
      {'c', alt_c}, {'C', alt_c}, {3, break_key}, {'q', 272}, {'p', 281}, {'a', 286},
      {'l', 294},   {'z', 300},   {'m', 306},     {'1', 376}, {'9', 384}, {'0', 385},
      {'\r', std::nullopt}, {27, std::nullopt}, {'[', std::nullopt}, {0xE3, std::nullopt},
  };
  for (auto [byte, code] : escaped) EXPECT_EQ(code_for_escaped_byte(byte), code) << byte;
}

TEST(KeyCodes, FunctionKeysAreF1AndNegativeCodes) {
  EXPECT_TRUE(is_function_key(f1));
  EXPECT_TRUE(is_function_key(f2));
  EXPECT_TRUE(is_function_key(-47));
  EXPECT_FALSE(is_function_key(escape));
  EXPECT_FALSE(is_function_key('x'));
  EXPECT_FALSE(is_function_key(0));
  EXPECT_FALSE(is_function_key(286));
}

}  // namespace
}  // namespace vq::console::keys
