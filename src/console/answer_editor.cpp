#include "console/answer_editor.h"

#include <cassert>

#include "console/key_codes.h"

namespace vq::console {

Echo AnswerEditor::key(int code) {
  assert(!done_);
  if (code == keys::enter) {
    done_ = true;
    return Echo::done;
  }
  if (code == keys::backspace) {
    if (answer_.empty()) return Echo::nothing;
    char removed = answer_.back();
    answer_.pop_back();
    // The bell took no cell on the screen, so there is nothing to erase.
    return removed == keys::bell ? Echo::nothing : Echo::erase;
  }
  if (keys::is_function_key(code)) return Echo::nothing;
  // Every other key, Esc and the cursor keys included, is one byte: the low
  // 8 bits of its code.
  unsigned char byte = static_cast<unsigned char>(code & 0xFF);
  answer_.push_back(static_cast<char>(byte));
  if (answer_.size() >= max_length) done_ = true;
  return byte == keys::bell ? Echo::bell : Echo::byte;
}

}  // namespace vq::console
