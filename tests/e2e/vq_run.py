"""vq itself in a terminal of its own, in a scratch directory holding the
input files of a test."""

import datetime
import os
import shutil
import tempfile

import terminal
from terminal import KEYS

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures")
PROMPT = "     Name of file with words (default is words.txt)  ? "
FIRST_MEAN = "The mean of the cosine of the lower triangle is  :  "
SECOND_MEAN = "but when the zeros are not included (cosine > 0) :  "


class Vq(terminal.Terminal):
    def __init__(self, files=None, fixture=None, **options):
        self.directory = tempfile.mkdtemp(prefix="vq-run-")
        if fixture:
            source = os.path.join(FIXTURES, fixture, "input")
            for name in os.listdir(source):
                shutil.copy(os.path.join(source, name), self.directory)
        for name, data in (files or {}).items():
            self.write(name, data)
        super().__init__([terminal.VQ], cwd=self.directory, **options)

    def path(self, name):
        return os.path.join(self.directory, name)

    def read(self, name):
        with open(self.path(name), "rb") as file:
            return file.read()

    def write(self, name, data):
        with open(self.path(name), "wb") as file:
            file.write(data.encode("latin-1") if isinstance(data, str) else data)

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


def table_is_well_formed(data):
    """A table file whose length agrees with its header."""
    if len(data) < 33 or data[0] != 3:
        return False
    count = int.from_bytes(data[4:8], "little")
    header = int.from_bytes(data[8:10], "little")
    record = int.from_bytes(data[10:12], "little")
    return len(data) == header + count * record and data[header - 1] == 0x0D
