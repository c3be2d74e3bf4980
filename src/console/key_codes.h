// Key codes as the job sees them.
//
// A key reaches the job as one number in the classic PC console's numbering:
// a typed byte is itself, the cursor keys have small control codes, F1 is 28
// and the other function keys are negative, Alt with a letter lies above 255.
// The typed answer keeps the low 8 bits of the code, and "F1 or a negative
// code" is what the wait for a key and the answer pass over, so this one table
// decides what both do with every key.
//
// The table (curses key -> code):
//   printable bytes and 0x80-0xFF  themselves      Esc 27, Tab 9, Enter 13
//   Backspace (^H, DEL 0x7F)  8    Ctrl-A..Ctrl-Z  1..26 (Ctrl-C is the break key)
//   Up 5     Down 24    Left 19    Right 4     Home 1     End 6
//   PgUp 18  PgDn 3     Ins 22     Del 7       Shift-Tab 271
//   Ctrl-Left 26  Ctrl-Right 2  Ctrl-Home 29  Ctrl-End 23  Ctrl-PgUp 31
//   Ctrl-PgDn 30  Ctrl-Up 397   Ctrl-Down 401 Ctrl-Ins 402 Ctrl-Del 403
//   Alt-Up 408  Alt-Down 416  Alt-Left 411  Alt-Right 413  Alt-Home 407
//   Alt-End 415 Alt-PgUp 409  Alt-PgDn 417  Alt-Ins 418    Alt-Del 419
//   F1 28, F2..F10 -1..-9, F11 -40, F12 -41
//   Shift-F1..F10 -10..-19, Ctrl-F1..F10 -20..-29, Alt-F1..F10 -30..-39,
//   Shift/Ctrl/Alt-F11 -42/-44/-46, Shift/Ctrl/Alt-F12 -43/-45/-47
//   Alt-letter: the keyboard-row order, Alt-Q 272 .. Alt-P 281,
//   Alt-A 286 .. Alt-L 294, Alt-Z 300 .. Alt-M 306; Alt-1..Alt-9 376..384,
//   Alt-0 385.
// Shifted cursor keys read as the plain ones; other modifier mixes read as
// the Ctrl form, or the Alt form when Alt is among them.
//
// Del (7) is the bell byte: in the typed answer it is kept and rings the bell,
// like Ctrl-G.
#pragma once

#include <optional>
#include <string_view>

namespace vq::console::keys {

inline constexpr int ctrl_c = 3;
inline constexpr int backspace = 8;
inline constexpr int tab = 9;
inline constexpr int enter = 13;
inline constexpr int bell = 7;
inline constexpr int escape = 27;
inline constexpr int up = 5;
inline constexpr int down = 24;
inline constexpr int left = 19;
inline constexpr int right = 4;
inline constexpr int f1 = 28;
inline constexpr int f2 = -1;
inline constexpr int alt_c = 302;

// Alt-C, and whatever else the keyboard layer takes as the break key.
inline constexpr int break_key = alt_c;

// Code of a special key named as curses names it ("KEY_UP", "KEY_F(2)",
// "kLFT5"); nothing for keys the job has no code for (mouse, resize, ...).
std::optional<int> code_for_key_name(std::string_view name);

// Code of a byte read as it is: Ctrl-C is the break key, DEL and ^H are
// Backspace, LF is Enter (some terminals send it for Return), others are
// themselves.
int code_for_byte(int byte);

// Code of Esc followed by that byte (how terminals send Alt): Alt-letter and
// Alt-digit codes, the break key for Esc Ctrl-C; nothing when the pair is no
// Alt key, and then Esc and the byte are two keys.
std::optional<int> code_for_escaped_byte(int byte);

// F1 and the negative codes: the keys that neither end the wait for a key nor
// enter the typed answer.
constexpr bool is_function_key(int code) { return code == f1 || code < 0; }

}  // namespace vq::console::keys
