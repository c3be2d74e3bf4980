/*
 * Reads keys through curses and turns them into the job's key codes while watching for
 * termination. Signal handlers only set a flag. Each read checks the flag and ends the job with
 * JobEnd{2}, and raw() waits in 100 ms slices so that even a blocking wait notices the flag or a
 * closed terminal. pending_raw_ holds a byte that followed Esc but was no Alt key; pending_ holds
 * codes restored after hold_typed and is served first by read().
 */
#include "console/keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <iterator>
#include <utility>

#define NCURSES_NOMACROS
#include <curses.h>

#include "common/run_error.h"
#include "console/key_codes.h"

namespace vq::console {
namespace {

// Set by the signal handler and by check_terminal; sig_atomic_t keeps the handler's write whole.
volatile std::sig_atomic_t termination_requested = 0;

void on_termination_signal(int) { termination_requested = 1; }

constexpr int terminating_signals[] = {SIGTERM, SIGHUP, SIGINT};
struct sigaction previous_actions[std::size(terminating_signals)];

// How long a blocking read sleeps in curses before it looks at the flag.
constexpr int read_slice_ms = 100;
// How long an Esc waits for the key it may be the Alt of.
constexpr int alt_wait_ms = 30;

}  // namespace

bool Keyboard::terminating() { return termination_requested != 0; }

void Keyboard::install_signal_handlers() {
  struct sigaction action {};
  action.sa_handler = on_termination_signal;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(terminating_signals); ++i) {
    sigaction(terminating_signals[i], &action, &previous_actions[i]);
  }
}

void Keyboard::restore_signal_handlers() {
  for (std::size_t i = 0; i < std::size(terminating_signals); ++i) {
    sigaction(terminating_signals[i], &previous_actions[i], nullptr);
  }
}

void Keyboard::check_terminal() {
  if (!termination_requested) {
    // A closed terminal makes curses return at once with nothing; poll(2)
    // tells that apart from a quiet keyboard.
    struct pollfd input {STDIN_FILENO, POLLIN, 0};
    if (::poll(&input, 1, 0) > 0 && (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      termination_requested = 1;
    }
  }
  if (termination_requested) throw JobEnd{2};
}

int Keyboard::raw(int timeout_ms) {
  if (!pending_raw_.empty()) {
    int key = pending_raw_.front();
    pending_raw_.pop_front();
    return key;
  }
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    int slice = read_slice_ms;
    if (timeout_ms >= 0) {
      auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now() - start)
                       .count();
      // With a timeout, each slice is the smaller of 100 ms and the time left. A 30 ms wait gives
      // one 30 ms slice, which is shorter than a full slice, so ERR is returned after it. A full
      // slice means time may remain, so the loop goes on.
      slice = static_cast<int>(std::min<long long>(read_slice_ms, timeout_ms - spent));
      if (slice < 0) slice = 0;
    }
    wtimeout(stdscr, slice);
    int key = wgetch(stdscr);
    if (key != ERR) return key;
    check_terminal();
    if (timeout_ms >= 0 && slice < read_slice_ms) return ERR;
  }
}

std::optional<int> Keyboard::read(int timeout_ms) {
  if (termination_requested) throw JobEnd{2};
  if (!pending_.empty()) {
    int code = pending_.front();
    pending_.pop_front();
    return code;
  }
  return read_terminal(timeout_ms);
}

std::deque<int> Keyboard::hold_typed() {
  while (std::optional<int> code = read_terminal(0)) pending_.push_back(*code);
  return std::exchange(pending_, {});
}

void Keyboard::restore_typed(std::deque<int> held) {
  held.insert(held.end(), pending_.begin(), pending_.end());
  pending_ = std::move(held);
}

std::optional<int> Keyboard::read_terminal(int timeout_ms) {
  if (termination_requested) throw JobEnd{2};
  for (;;) {
    int key = raw(timeout_ms);
    if (key == ERR) return std::nullopt;
    if (key >= KEY_MIN) {
      const char* name = keyname(key);
      if (auto code = keys::code_for_key_name(name ? name : "")) return code;
      continue;
    }
    if (key == keys::escape) {
      int next = raw(alt_wait_ms);
      if (next == ERR) return keys::escape;
      if (next < KEY_MIN) {
        if (auto code = keys::code_for_escaped_byte(next)) return code;
      }
      // The byte after Esc was no Alt key, so it is kept for the next raw() call, which returns it
      // before reading the terminal.
      pending_raw_.push_front(next);
      return keys::escape;
    }
    return keys::code_for_byte(key);
  }
}

}  // namespace vq::console
