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


# Starts a program with every file it writes limited to FILE_SIZE bytes and
# SIGXFSZ ignored, so that a write past the limit fails with EFBIG instead of
# killing it: a disk that is full for that one file.
_LIMITED = ("import os, resource, signal, sys\n"
            "limit = int(sys.argv[1])\n"
            "resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))\n"
            "signal.signal(signal.SIGXFSZ, signal.SIG_IGN)\n"
            "os.execv(sys.argv[2], sys.argv[2:])\n")


class Vq(terminal.Terminal):
    """vq in a scratch directory; file_size_limit makes every write past that
    many bytes of a file fail."""

    def __init__(self, files=None, fixture=None, file_size_limit=None, **options):
        self.directory = tempfile.mkdtemp(prefix="vq-run-")
        if fixture:
            source = os.path.join(FIXTURES, fixture, "input")
            for name in os.listdir(source):
                shutil.copy(os.path.join(source, name), self.directory)
        for name, data in (files or {}).items():
            self.write(name, data)
        argv = [terminal.VQ]
        if file_size_limit is not None:
            argv = [sys.executable, "-c", _LIMITED, str(file_size_limit)] + argv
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

    def tables(self):
        """The names of the table files vq left."""
        return [name for name in self.files() if name.endswith(".dbf")]

    def close(self):
        super().close()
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
