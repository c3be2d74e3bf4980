/*
 * Checks AnswerEditor by feeding it lists of key codes and comparing the answer, the echo of each
 * key and the done flag. The helper type() runs a fresh editor and stops at the first code after
 * done() turns true, so later codes are neither applied nor echoed. The table test covers each
 * kind of key, and the limit test checks that the answer ends by itself at 1999 bytes.
 */
#include "console/answer_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/key_codes.h"

namespace vq::console {
namespace {

struct Typed {
  std::string answer;
  std::vector<Echo> echoes;
  bool done;
};

Typed type(const std::vector<int>& codes) {
  AnswerEditor editor;
  Typed typed{"", {}, false};
  for (int code : codes) {
    if (editor.done()) break;
    typed.echoes.push_back(editor.key(code));
  }
  typed.answer = editor.answer();
  typed.done = editor.done();
  return typed;
}

TEST(AnswerEditor, KeysMakeTheAnswer) {
  using E = Echo;
  struct Case {
    const char* what;
    std::vector<int> codes;
    std::string answer;
    std::vector<Echo> echoes;
  };
  // Alt-A is 286, and masking it with 0xFF leaves 30, the "\x1e" expected. When a bell is removed,
  // the echo is nothing, because the bell never took a cell on the screen.
  const Case cases[] = {
      {"letters then Enter", {'a', 'b', 13}, "ab", {E::byte, E::byte, E::done}},
      {"Enter alone", {13}, "", {E::done}},
      {"Backspace on empty", {8, 8, 13}, "", {E::nothing, E::nothing, E::done}},
      {"Backspace removes the last", {'a', 'b', 8, 'c', 13}, "ac",
       {E::byte, E::byte, E::erase, E::byte, E::done}},
      {"Esc stays a byte", {27, 13}, "\x1b", {E::byte, E::done}},
      {"F1 and F2 ignored", {keys::f1, 'x', keys::f2, -40, 13}, "x",
       {E::nothing, E::byte, E::nothing, E::nothing, E::done}},
      {"cursor keys are their codes", {keys::up, keys::left, 22, 13}, "\x05\x13\x16",
       {E::byte, E::byte, E::byte, E::done}},
      {"low 8 bits of Alt-A", {286, 13}, "\x1e", {E::byte, E::done}},
      {"bell rings", {7, 13}, "\x07", {E::bell, E::done}},
      {"a removed bell was never shown", {'a', 7, 8, 13}, "a", {E::byte, E::bell, E::nothing, E::done}},
      {"high bytes kept", {0xB0, 0xA1, 0xFF, 13}, "\xB0\xA1\xFF", {E::byte, E::byte, E::byte, E::done}},
      {"trailing blanks kept", {' ', 'a', ' ', 13}, " a ", {E::byte, E::byte, E::byte, E::done}},
  };
  for (const Case& c : cases) {
    Typed typed = type(c.codes);
    EXPECT_EQ(typed.answer, c.answer) << c.what;
    EXPECT_EQ(typed.echoes, c.echoes) << c.what;
    EXPECT_TRUE(typed.done) << c.what;
  }
}

TEST(AnswerEditor, EndsByItselfAtTheLimit) {
  // 1998 'x' bytes leave the answer one short of max_length, so it is not done. Adding 'y' makes
  // 1999 bytes and ends the answer, and type() then stops before 'z'.
  std::vector<int> codes(AnswerEditor::max_length - 1, 'x');
  Typed short_of_it = type(codes);
  EXPECT_FALSE(short_of_it.done);

  codes.push_back('y');
  codes.push_back('z');  // never read: the answer is already complete
  Typed full = type(codes);
  EXPECT_TRUE(full.done);
  EXPECT_EQ(full.answer.size(), 1999u);
  EXPECT_EQ(full.answer.back(), 'y');
  EXPECT_EQ(full.echoes.back(), Echo::byte);
}

}  // namespace
}  // namespace vq::console
