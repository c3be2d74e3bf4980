/*
 * Moves a highlight through a fixed, non-empty list of choices and decides when a key ends the
 * choice. key() first handles Left and Right (with wrap-around), Enter and Esc. It then tries a
 * 7-bit code as a hot key, matched without regard to case against each choice's first byte; the
 * first match is taken.
 */
#include "console/choice_bar.h"

#include <cassert>
#include <utility>

#include "console/key_codes.h"

namespace vq::console {
namespace {

int lower_letter(int code) {
  if (code >= 'A' && code <= 'Z') return code - 'A' + 'a';
  return code;
}

}  // namespace

ChoiceBar::ChoiceBar(std::vector<std::string> choices, int current)
    : choices_(std::move(choices)), current_(current) {
  assert(!choices_.empty());
  assert(current_ >= 0 && current_ < static_cast<int>(choices_.size()));
}

ChoiceBar::Outcome ChoiceBar::key(int code) {
  int count = static_cast<int>(choices_.size());
  switch (code) {
    case keys::left: current_ = (current_ + count - 1) % count; return Outcome::pending;
    case keys::right: current_ = (current_ + 1) % count; return Outcome::pending;
    case keys::enter: return Outcome::chosen;
    case keys::escape: return Outcome::escaped;
    default: break;
  }
  // Codes outside 1..127, such as F-keys, Alt codes and high bytes, can never match a first
  // letter.
  if (code <= 0 || code > 0x7F) return Outcome::pending;
  for (int i = 0; i < count; ++i) {
    const std::string& choice = choices_[i];
    if (!choice.empty() && lower_letter(static_cast<unsigned char>(choice[0])) == lower_letter(code)) {
      current_ = i;
      return Outcome::chosen;
    }
  }
  return Outcome::pending;
}

}  // namespace vq::console
