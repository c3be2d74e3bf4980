// The row of choices at the foot of a message box, and how keys move in it.
//
// Left and Right move the highlight (wrapping round), Enter takes the
// highlighted choice, a choice's first letter takes it at once (either case),
// and Esc leaves the box without a choice.  Other keys do nothing.
#pragma once

#include <string>
#include <vector>

namespace vq::console {

class ChoiceBar {
 public:
  enum class Outcome { pending, chosen, escaped };

  explicit ChoiceBar(std::vector<std::string> choices, int current = 0);

  Outcome key(int code);

  // The highlighted choice; after Outcome::chosen, the one taken.
  int current() const { return current_; }
  const std::vector<std::string>& choices() const { return choices_; }

 private:
  std::vector<std::string> choices_;
  int current_;
};

}  // namespace vq::console
