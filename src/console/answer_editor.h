// The typed answer, key by key.
//
// The rules of the answer are kept apart from the screen so that they can be
// checked without a terminal: each key changes the answer and says what the
// screen has to show for it; the terminal only carries that out.
#pragma once

#include <cstddef>
#include <string>

namespace vq::console {

enum class Echo {
  nothing,  // the screen stays as it is
  byte,     // show the answer's last byte after the cursor
  bell,     // the bell byte was added: ring instead of showing it
  erase,    // the last byte was removed: back, blank, back
  done,     // Enter: the answer is complete
};

class AnswerEditor {
 public:
  // The answer ends by itself when it holds this many bytes.
  static constexpr std::size_t max_length = 1999;

  // Applies one key code (see key_codes.h).  The break key never gets here.
  Echo key(int code);

  const std::string& answer() const { return answer_; }
  // Enter was pressed or the answer is full.
  bool done() const { return done_; }

 private:
  std::string answer_;
  bool done_ = false;
};

}  // namespace vq::console
