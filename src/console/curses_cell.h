// How one byte of text takes one cell of a curses window.  Included by the
// console's curses code only.
#pragma once

#define NCURSES_NOMACROS
#include <curses.h>

namespace vq::console {

// Bytes from 0x20 up go out as they are (curses is set to take 0x80-0xFF as
// printable).  A control byte would command the terminal instead of showing,
// so it shows as the letter of its Ctrl key in reverse video: Esc as '[',
// Tab as 'I', DEL as '?'.
inline chtype cell_for_byte(unsigned char byte) {
  if (byte < 0x20 || byte == 0x7F) return static_cast<chtype>(byte ^ 0x40u) | A_REVERSE;
  return byte;
}

}  // namespace vq::console
