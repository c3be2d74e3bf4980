"""vq itself in a terminal of its own, in a scratch directory holding the
input files of a test."""

import datetime
import os
import shutil
import sys
import tempfile
import time

import terminal
from terminal import KEYS

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures")
PROMPT = "     Name of file with words (default is words.txt)  ? "
FIRST_MEAN = "The mean of the cosine of the lower triangle is  :  "
SECOND_MEAN = "but when the zeros are not included (cosine > 0) :  "
CHOICES = "Abort    Ignore    Callstack    Debug    Print"
CONFIRM = "No,error message    Yes,ignore error"


# Starts a program with every file it writes limited to FILE_SIZE bytes and
# SIGXFSZ ignored, so that a write past the limit fails with EFBIG instead of
# killing it: a disk that is full for that one file.
_LIMITED = ("import os, resource, signal, sys\n"
            "limit = int(sys.argv[1])\n"
            "resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))\n"
            "signal.signal(signal.SIGXFSZ, signal.SIG_IGN)\n"
            "os.execv(sys.argv[2], sys.argv[2:])\n")

# The same limit set by a shell, which leaves SIGXFSZ as it found it: at its
# default, which kills, since the terminal's Popen puts back what Python
# ignores for itself.  A Python wrapper could not do this: it ignores
# SIGXFSZ from its start, and exec keeps an ignored signal ignored.  The
# shell's ulimit -f counts blocks of 512 bytes.
_LIMITED_BY_SHELL = 'ulimit -f %d && exec "$0"'


def box_lines(screen):
    """The lines inside a box, without its border and margins."""
    return [row.split("\u2502")[1].strip() for row in screen if row.count("\u2502") == 2]


class Vq(terminal.Terminal):
    """vq in a scratch directory; file_size_limit makes every write past that
    many bytes of a file fail.  With sigxfsz_ignored=False the limit (whole
    blocks of 512 bytes) is set by a shell and only vq itself can keep the
    signal of a write past it from killing it.  binary: another build of vq
    to run; directory: an existing directory of the caller's to run in,
    which close() leaves where it is."""

    def __init__(self, files=None, fixture=None, file_size_limit=None, sigxfsz_ignored=True,
                 binary=None, directory=None, **options):
        self.own_directory = directory is None
        self.directory = tempfile.mkdtemp(prefix="vq-run-") if directory is None else directory
        if fixture:
            source = os.path.join(FIXTURES, fixture, "input")
            for name in os.listdir(source):
                shutil.copy(os.path.join(source, name), self.directory)
        for name, data in (files or {}).items():
            self.write(name, data)
        argv = [binary or terminal.VQ]
        if file_size_limit is not None and sigxfsz_ignored:
            argv = [sys.executable, "-c", _LIMITED, str(file_size_limit)] + argv
        elif file_size_limit is not None:
            assert file_size_limit % 512 == 0, file_size_limit
            argv = ["/bin/sh", "-c", _LIMITED_BY_SHELL % (file_size_limit // 512)] + argv
        super().__init__(argv, cwd=self.directory, **options)

    def path(self, name):
        return os.path.join(self.directory, name)

    def read(self, name):
        with open(self.path(name), "rb") as file:
            return file.read()

    def write(self, name, data):
        """data: text (Latin-1), bytes, or an iterable of byte chunks, for a
        large file that the test need not hold in memory."""
        with open(self.path(name), "wb") as file:
            if isinstance(data, (str, bytes, bytearray)):
                file.write(data.encode("latin-1") if isinstance(data, str) else data)
            else:
                for chunk in data:
                    file.write(chunk)

    def files(self):
        return sorted(os.listdir(self.directory))

    def answer(self, text):
        """Passes the banner and types the word list's name."""
        self.wait_row(22, "Press any key to continue ...")
        self.send(" ")
        self.wait_row(7, PROMPT.rstrip())
        self.send(text + KEYS["ENTER"])

    def wait_for_means(self):
        """Waits for the run to end; returns rows 10 and 11 of the closing
        display from column 10, which must be blank before it."""
        self.wait_for(FIRST_MEAN)
        self.exit_code = self.wait_exit()
        screen = self.last_screen()
        assert screen[10][:10] == " " * 10 and screen[11][:10] == " " * 10, self.dump()
        return screen[10][10:].rstrip(), screen[11][10:].rstrip()

    def wait_exit_and_peak_memory(self):
        """Waits for vq to end; returns its exit code and the most memory it
        held at any time (resident, in MB; at least what this test process
        held when it started vq)."""
        deadline = time.monotonic() + terminal.TIMEOUT
        while True:
            pid, status, usage = os.wait4(self.process.pid, os.WNOHANG)
            if pid:
                break
            if time.monotonic() > deadline:
                raise AssertionError("vq did not end; the screen:\n%s" % self.dump())
            self._read(0.05)
        self.process.returncode = os.waitstatus_to_exitcode(status)
        while self._read(0.05):
            pass
        return self.process.returncode, usage.ru_maxrss / 1024

    def wait_error(self):
        """Waits for the error box; returns its lines from the title line on."""
        lines = box_lines(self.wait_for(CHOICES))
        return lines[1:lines.index(CHOICES) - 1]

    def ignore(self):
        self.send("i")
        self.wait_for(CONFIRM)
        self.send("y")
        self.wait_gone(CONFIRM)

    def ignore_every_error(self):
        """Ignores every error box up to the closing display; returns the
        errors shown.  Two errors in a row must differ: a box is told from
        the one before by its text, since the screen under a box that goes
        comes back row by row."""
        shown = []
        seen = []

        def next_box_or_the_end(t):
            seen[:] = t.screen()
            if any(FIRST_MEAN in row for row in seen):
                return True
            lines = box_lines(seen)
            files = [line for line in lines if line.startswith("file '")]
            return CHOICES in lines and files and (not shown or files[-1] != shown[-1][-1])

        while True:
            self.wait_until(next_box_or_the_end, "an error or the closing display")
            if any(FIRST_MEAN in row for row in seen):
                return shown
            lines = box_lines(seen)
            shown.append(lines[1:lines.index(CHOICES) - 1])
            self.ignore()

    def tables(self):
        """The names of the table files vq left."""
        return [name for name in self.files() if name.endswith(".dbf")]

    def badly_formed_tables(self):
        """The tables whose length disagrees with their header."""
        return [name for name in self.tables() if not table_is_well_formed(self.read(name))]

    def close(self):
        super().close()
        if self.own_directory:
            shutil.rmtree(self.directory, ignore_errors=True)


def fixture_listing(fixture):
    """The names a fixture's run leaves in its directory."""
    with open(os.path.join(FIXTURES, fixture, "expected", "FILES")) as listing:
        return listing.read().split()


def expected_file(fixture, name):
    """A fixture's expected bytes, with the table header dates of today (the
    fixtures are worked out for 2026-12-12)."""
    directory = os.path.join(FIXTURES, fixture, "expected")
    if not os.path.exists(os.path.join(directory, name)):
        directory = os.path.join(FIXTURES, fixture, "input")
    with open(os.path.join(directory, name), "rb") as file:
        data = bytearray(file.read())
    if name.endswith(".dbf"):
        today = datetime.date.today()
        data[1:4] = bytes([(today.year - 1900) % 256, today.month, today.day])
    return bytes(data)


def table_records(data):
    """A table file's records, deletion flag first."""
    count = int.from_bytes(data[4:8], "little")
    header = int.from_bytes(data[8:10], "little")
    record = int.from_bytes(data[10:12], "little")
    return [data[header + i * record:header + (i + 1) * record] for i in range(count)]


def table_is_well_formed(data):
    """A table file whose length agrees with its header."""
    if len(data) < 33 or data[0] != 3:
        return False
    count = int.from_bytes(data[4:8], "little")
    header = int.from_bytes(data[8:10], "little")
    record = int.from_bytes(data[10:12], "little")
    return len(data) == header + count * record and data[header - 1] == 0x0D
