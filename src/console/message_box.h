// Message boxes over the job's screen: the break key's question and the
// error dialogue are drawn with these.
//
// A box is its own curses window in the middle of the screen; the job's
// screen underneath is left alone and shown again, as it was, when the box
// closes.  Curses must be running.
#pragma once

#include <string>
#include <vector>

#include "console/keyboard.h"

namespace vq::console {

struct MessageBox {
  std::string title;               // in the top border; may be empty
  std::vector<std::string> lines;  // the message, one screen line each
  std::vector<std::string> choices;
  std::string footer;              // a note under the choices; may be empty
};

// Shows the box until a choice is taken (Left/Right and Enter, or a choice's
// first letter, which is shown highlighted) and returns its index, starting
// from the highlight on `current`; -1 when the user pressed Esc.  Break keys
// and other keys do nothing here.  Keys typed before a dialogue began are the
// caller's to hold back (TypeaheadHold).
int choose(Keyboard& keyboard, const MessageBox& box, int current = 0);

// Shows the lines with "Press any key" under them until a key comes.
void show_until_key(Keyboard& keyboard, const std::string& title,
                    const std::vector<std::string>& lines);

}  // namespace vq::console
