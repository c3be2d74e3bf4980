// Keys from the terminal, as codes of key_codes.h.
//
// Reads through curses, which must be running.  Alt arrives from terminals as
// Esc followed by the key, so an Esc is held for a moment to see whether a key
// follows; a lone Esc is still a key of its own.  Keys that the break-key check
// takes from the terminal but does not use are pushed back here and come out
// first, in the order they were typed.
//
// Also the place where the end of the terminal is noticed: a SIGTERM or SIGHUP
// (or SIGINT) sets a flag, and a terminal that hung up counts the same;
// reading then throws JobEnd{2} so that the job unwinds and closes its tables.
#pragma once

#include <deque>
#include <optional>
#include <utility>

namespace vq::console {

class Keyboard {
 public:
  // The next key.  Waits at most timeout_ms, or without a limit when it is
  // negative; nothing when no key came in time.  Keys curses reports that have
  // no code (a resize, the mouse) are passed over.
  // Throws JobEnd{2} once the run has to end (see terminating()).
  std::optional<int> read(int timeout_ms);

  // The next key from the terminal itself, passing over the keys put back.
  std::optional<int> read_terminal(int timeout_ms);

  // Puts a key back; keys put back come out before new ones, oldest first.
  void push_back(int code) { pending_.push_back(code); }

  // Takes every key typed so far, put back or still waiting in the terminal,
  // out of the way, so that a message box only answers to keys typed while it
  // is shown; restore_typed() gives them back, ahead of any newer keys.
  std::deque<int> hold_typed();
  void restore_typed(std::deque<int> held);

  // True after a termination signal, or when the terminal has gone away.
  static bool terminating();
  // Installs the SIGTERM, SIGHUP and SIGINT handlers that set the flag, and
  // puts the previous ones back.
  static void install_signal_handlers();
  static void restore_signal_handlers();

 private:
  // One byte or curses key, or -1 (curses' ERR) when none came in time.
  int raw(int timeout_ms);
  void check_terminal();

  std::deque<int> pending_;
  std::deque<int> pending_raw_;
};

// Holds the keys typed so far for the span of a dialogue: keys typed before it
// appeared are not answers to it, and wait, in order, for whatever reads keys
// after it.
class TypeaheadHold {
 public:
  explicit TypeaheadHold(Keyboard& keyboard) : keyboard_(keyboard), held_(keyboard.hold_typed()) {}
  ~TypeaheadHold() { keyboard_.restore_typed(std::move(held_)); }
  TypeaheadHold(const TypeaheadHold&) = delete;
  TypeaheadHold& operator=(const TypeaheadHold&) = delete;

 private:
  Keyboard& keyboard_;
  std::deque<int> held_;
};

}  // namespace vq::console
