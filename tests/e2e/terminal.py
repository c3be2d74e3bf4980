"""A real terminal for end-to-end tests: runs a program in a pseudo-terminal
and reads its screen through pyte, the way a person would see it.

    with Terminal([program], cwd=directory) as term:
        term.wait_for("Press any key")
        term.send("x")
        term.send(KEYS["ALT_C"])
        term.wait_for("Quit ...")
        code = term.wait_exit()
        rows = term.screen()          # 25 strings of 80 characters

The screen follows the bytes the program writes, one cell per byte: bytes
are read as Latin-1, so the Korean bytes of EUC-KR text stay two cells and
never break the emulator, except 0x80-0x9F, which a terminal may take as
commands and which show as U+FFFD.  It keeps an alternate screen the way xterm
does: what a program leaves there is gone after it exits, unless it writes
it again on the normal screen.

Waiting is always for something to show up or for the program to end, with
a time limit that only matters when a test fails (VQ_E2E_TIMEOUT seconds,
30 by default).

A test script gets the programs' paths on its command line:
    test_x.py VQ_BINARY [CONSOLE_PROBE]
and run_tests() hands them to the tests as VQ and PROBE.
"""

import copy
import errno
import fcntl
import os
import select
import struct
import subprocess
import sys
import termios
import time
import unittest

try:
    import pyte
except ImportError:  # pragma: no cover - a missing package is a failure, said plainly
    sys.stderr.write("the e2e tests need pyte for /usr/bin/python3: apt-get install python3-pyte\n")
    sys.exit(1)

COLUMNS = 80
ROWS = 25
TIMEOUT = float(os.environ.get("VQ_E2E_TIMEOUT", "120"))

# What the keys send on an xterm with the keypad in application mode (which
# curses switches on).
KEYS = {
    "ENTER": "\r",
    "ESC": "\x1b",
    "TAB": "\t",
    "BACKSPACE": "\x7f",
    "CTRL_C": "\x03",
    "ALT_C": "\x1bc",
    "F1": "\x1bOP",
    "F2": "\x1bOQ",
    "SHIFT_F2": "\x1b[1;2Q",
    "ALT_F2": "\x1b[1;3Q",
    "UP": "\x1bOA",
    "DOWN": "\x1bOB",
    "RIGHT": "\x1bOC",
    "LEFT": "\x1bOD",
    "HOME": "\x1bOH",
    "END": "\x1bOF",
    "INSERT": "\x1b[2~",
    "DELETE": "\x1b[3~",
    "PAGE_UP": "\x1b[5~",
    "PAGE_DOWN": "\x1b[6~",
}

# Set by run_tests() from the command line.
VQ = None
PROBE = None

_ALTERNATE_SCREEN_MODES = (47, 1047, 1049)
_C1_SHOWN = {code: 0xFFFD for code in range(0x80, 0xA0)}


class _Stream(pyte.Stream):
    """pyte's parser, also knowing xterm's "repeat the last character"
    (CSI n b), with which curses draws long lines."""

    csi = dict(pyte.Stream.csi, b="repeat_last_character")
    events = pyte.Stream.events | {"repeat_last_character"}


class _Screen(pyte.Screen):
    """pyte's screen with xterm's alternate screen and character repeat, and
    answers to the terminal queries a program may send."""

    def __init__(self, columns, lines, reply):
        self._reply = reply
        self._saved = None
        self.alternate_snapshot = None
        self._last_drawn = ""
        super().__init__(columns, lines)

    def draw(self, data):
        if data:
            self._last_drawn = data[-1]
        super().draw(data)

    def repeat_last_character(self, count=1, **kwargs):
        if self._last_drawn:
            self.draw(self._last_drawn * max(count, 1))

    def write_process_input(self, data):
        self._reply(data)

    def set_mode(self, *modes, **kwargs):
        if kwargs.get("private") and any(m in _ALTERNATE_SCREEN_MODES for m in modes):
            if self._saved is None:
                self._saved = ({y: dict(line) for y, line in self.buffer.items()},
                               copy.copy(self.cursor))
                self.erase_in_display(2)
            modes = [m for m in modes if m not in _ALTERNATE_SCREEN_MODES]
        super().set_mode(*modes, **kwargs)

    def reset_mode(self, *modes, **kwargs):
        if kwargs.get("private") and any(m in _ALTERNATE_SCREEN_MODES for m in modes):
            if self._saved is not None:
                # What the program last showed there, for tests that look at
                # a screen the program leaves as it ends.
                self.alternate_snapshot = [self.display[y] for y in range(self.lines)]
                lines, cursor = self._saved
                self._saved = None
                self.buffer.clear()
                for y, line in lines.items():
                    self.buffer[y].update(line)
                self.cursor = cursor
                self.dirty.update(range(self.lines))
            modes = [m for m in modes if m not in _ALTERNATE_SCREEN_MODES]
        super().reset_mode(*modes, **kwargs)


class Terminal:
    """One program running in an 80x25 pseudo-terminal (TERM=xterm)."""

    def __init__(self, argv, cwd=None, columns=COLUMNS, rows=ROWS, term="xterm", env=None, stderr=None):
        """stderr: a file for the program's standard error, which otherwise
        goes to the terminal with everything else."""
        self.columns = columns
        self.rows = rows
        self._screen = _Screen(columns, rows, self._reply)
        self._stream = _Stream(self._screen)
        # Character sets switch like a real 8-bit terminal's (curses draws its
        # boxes with the line-drawing set).
        self._stream.use_utf8 = False
        self.output = bytearray()

        environment = dict(os.environ)
        for name in ("LINES", "COLUMNS", "TERMCAP"):
            environment.pop(name, None)
        environment["TERM"] = term
        environment.update(env or {})

        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        self._master = master
        try:
            self.process = subprocess.Popen(
                argv, cwd=cwd, env=environment, stdin=slave, stdout=slave,
                stderr=slave if stderr is None else stderr,
                start_new_session=True, preexec_fn=_take_controlling_terminal, close_fds=True)
        finally:
            os.close(slave)
        os.set_blocking(master, False)

    # -- input ---------------------------------------------------------------

    def send(self, keys):
        """Types the keys: text (one byte per character, Latin-1) or bytes.
        Keys typed after the program has gone and closed its terminal go
        nowhere, as on a real one."""
        data = keys.encode("latin-1") if isinstance(keys, str) else bytes(keys)
        while data and self._master is not None:
            try:
                written = os.write(self._master, data)
            except BlockingIOError:
                self._read(0.01)
                continue
            except OSError as error:
                if error.errno != errno.EIO:
                    raise
                return
            data = data[written:]

    def _reply(self, data):
        self.send(data)

    # -- output --------------------------------------------------------------

    def _read(self, wait):
        """Feeds what the program wrote within `wait` seconds to the screen.
        False once the program's side of the terminal is closed."""
        if self._master is None:
            return False
        ready, _, _ = select.select([self._master], [], [], wait)
        if not ready:
            return True
        try:
            data = os.read(self._master, 65536)
        except BlockingIOError:
            return True
        except OSError as error:
            if error.errno != errno.EIO:
                raise
            data = b""
        if not data:
            os.close(self._master)
            self._master = None
            return False
        self.output += data
        self._stream.feed(data.decode("latin-1").translate(_C1_SHOWN))
        return True

    def screen(self):
        """The screen as `rows` strings of `columns` characters."""
        self._read(0)
        return list(self._screen.display)

    def row(self, number):
        return self.screen()[number]

    def text(self):
        """The screen as one string, rows separated by line breaks."""
        return "\n".join(self.screen())

    def cell(self, row, column):
        """pyte's character at that place: .data, .reverse, .bold, ..."""
        return self._screen.buffer[row][column]

    def cursor(self):
        return self._screen.cursor.y, self._screen.cursor.x

    def wait_until(self, condition, what, timeout=None):
        """Reads the program's output until condition(self) holds."""
        deadline = time.monotonic() + (timeout or TIMEOUT)
        while True:
            if condition(self):
                return
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s; the screen:\n%s" % (what, self.dump()))
            if not self._read(0.05) and self.process.poll() is not None:
                if condition(self):
                    return
                raise AssertionError("the program ended (exit code %s) before %s; the screen:\n%s"
                                     % (self.process.returncode, what, self.dump()))

    def wait_for(self, text, timeout=None):
        """Waits until the text shows on one row of the screen; returns the
        screen once the program has stopped writing, so that a box whose
        bytes came in several reads is whole."""
        self.wait_until(lambda t: any(text in row for row in t.screen()), repr(text), timeout)
        self._settle()
        return self.screen()

    def _settle(self, quiet=0.1, longest=2.0):
        deadline = time.monotonic() + longest
        while time.monotonic() < deadline:
            before = len(self.output)
            if not self._read(quiet) or len(self.output) == before:
                return

    def wait_row(self, number, text, timeout=None):
        """Waits until that row, without its trailing blanks, is the text."""
        self.wait_until(lambda t: t.row(number).rstrip() == text,
                        "row %d to be %r" % (number, text), timeout)

    def wait_gone(self, text, timeout=None):
        """Waits until the text is no longer on the screen."""
        self.wait_until(lambda t: not any(text in row for row in t.screen()),
                        "%r to go" % text, timeout)

    def wait_cursor(self, row, column, timeout=None):
        self.wait_until(lambda t: t.cursor() == (row, column), "the cursor at %d,%d" % (row, column),
                        timeout)

    def last_screen(self):
        """The alternate screen as the program left it, or the screen when
        it never used one."""
        return self._screen.alternate_snapshot or self.screen()

    def wait_exit(self, timeout=None):
        """Waits for the program to end; returns its exit code.  The screen
        then holds everything it wrote."""
        deadline = time.monotonic() + (timeout or TIMEOUT)
        while self.process.poll() is None:
            if time.monotonic() > deadline:
                raise AssertionError("the program did not end; the screen:\n%s" % self.dump())
            self._read(0.05)
        # Its last bytes may still be on their way: read to the end.
        while self._read(0.05) and time.monotonic() < deadline:
            pass
        return self.process.returncode

    def dump(self):
        return "\n".join("%2d|%s|" % (i, row) for i, row in enumerate(self._screen.display))

    # -- the end -------------------------------------------------------------

    def hang_up(self, timeout=None):
        """Closes the terminal under the program, as closing its window does;
        returns the program's exit code."""
        if self._master is not None:
            os.close(self._master)
            self._master = None
        return self.process.wait(timeout=timeout or TIMEOUT)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self._master is not None:
            os.close(self._master)
            self._master = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


def _take_controlling_terminal():
    # The new session's terminal, so that closing it hangs the program up as
    # a real terminal would.
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def run_tests():
    """Runs the calling script's unittest cases with the programs' paths
    from its command line (VQ_BINARY [CONSOLE_PROBE])."""
    global VQ, PROBE
    arguments = sys.argv[1:]
    if not arguments:
        sys.stderr.write("usage: %s VQ_BINARY [CONSOLE_PROBE]\n" % sys.argv[0])
        sys.exit(2)
    VQ = os.path.abspath(arguments[0])
    if len(arguments) > 1:
        PROBE = os.path.abspath(arguments[1])
    else:
        PROBE = os.environ.get("VQ_CONSOLE_PROBE")
    unittest.main(argv=[sys.argv[0]], verbosity=2)
