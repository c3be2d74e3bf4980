"""Bad input at scale, on the terminal: a 50 MB text.txt that is one line
without a line end, a binary file as the word list, a word list of 200,000
lines.  vq must come through each with the records the import rules give,
in bounded memory: the files are read a piece at a time, and only the word
index holds every word at once.

The 50 MB line in which every read holds a title (some 26,000 titles) takes
minutes in a sanitizer build; it runs only with VQ_SLOW_TESTS=1."""

import os
import random
import unittest

import terminal
from vq_run import FIRST_MEAN, Vq, table_is_well_formed, table_records

MB = 1024 * 1024
# Sanitizer builds hold freed memory back for a while; a small quarantine
# keeps their peak near what the program itself needs.
ENV = {"ASAN_OPTIONS": "quarantine_size_mb=16"}
TITLE_READ = 2024  # one read of text.txt: at most 2,024 bytes
WORD_READ = 1337   # one read of the word list


def reads(data, size):
    """The reads of a file: each up to and including a line feed, or of
    `size` bytes."""
    at = 0
    while at < len(data):
        newline = data.find(b"\n", at, at + size)
        end = newline + 1 if newline >= 0 else min(at + size, len(data))
        yield data[at:end]
        at = end


def imported(read, width):
    """A read as the import stores it: cut at a NUL, line ends and Ctrl-Z
    off its end, blank-filled to the field's width."""
    return read.split(b"\0")[0].rstrip(b"\r\n\x1a")[:width].ljust(width)


def expected_words(data):
    """The records of words.dbf: the distinct words that are not blank, in
    the order of their first line, each with its line's column name."""
    words, seen = [], set()
    for number, read in enumerate(reads(data, WORD_READ), 1):
        word = imported(read, 300)
        if word.strip(b" ") and word not in seen:
            seen.add(word)
            words.append((word, b"var%d" % number))
    return words


class Scale(unittest.TestCase):
    def run_vq(self, vq, memory_bound_mb, extra_words=False):
        vq.answer("")
        if extra_words:
            vq.wait_for("Only the first 1024 words will be included.", timeout=300)
            vq.send(" ")
        vq.wait_for(FIRST_MEAN, timeout=600)
        exit_code, memory = vq.wait_exit_and_peak_memory()
        self.assertEqual(exit_code, 0)
        self.assertNotIn(b"error", vq.output)
        self.assertLess(memory, memory_bound_mb)
        for name in vq.tables():
            self.assertTrue(table_is_well_formed(vq.read(name)), name)

    def one_line_of_50_mb(self, title_every):
        """50 MB without a line end, in chunks; every title_every-th read
        begins with a title, the others hold blanks only and are no titles.
        Each title holds each word once, so that the sums of squares fit
        their cells even with a title in every read."""
        read = b" cell ab" + b" xyzwvu." * (TITLE_READ // 8 - 1)
        filler = b" " * TITLE_READ
        reads_in_file = 50 * MB // TITLE_READ
        chunks = (b"".join(read if r % title_every == 0 else filler for r in range(first, min(first + 1000, reads_in_file)))
                  for first in range(0, reads_in_file, 1000))
        titles = [read[:999]] * ((reads_in_file + title_every - 1) // title_every)
        return chunks, titles

    def check_titles(self, data, titles):
        with Vq(files={"words.txt": "cell\nab\n", "text.txt": data}, env=ENV) as vq:
            # Less than the file: it is read a piece at a time.
            self.run_vq(vq, memory_bound_mb=64)
            self.assertEqual([r[1:1000] for r in table_records(vq.read("vq.dbf"))], titles)
            matrix = table_records(vq.read("matrix.dbf"))
            self.assertEqual(len(matrix), len(titles))
            self.assertEqual(set(matrix), {b"     1    1"})

    def test_one_line_of_50_mb_with_a_title_every_1000_reads(self):
        self.check_titles(*self.one_line_of_50_mb(1000))

    @unittest.skipUnless(os.environ.get("VQ_SLOW_TESTS"), "set VQ_SLOW_TESTS=1 to run")
    def test_one_line_of_50_mb_with_a_title_in_every_read(self):
        self.check_titles(*self.one_line_of_50_mb(1))

    def test_a_binary_word_list(self):
        data = random.Random(101).randbytes(MB)
        words = expected_words(data)
        self.assertGreater(len(words), 1024)
        with Vq(files={"words.txt": data, "text.txt": "cell cycle\n"}, env=ENV) as vq:
            self.run_vq(vq, memory_bound_mb=150, extra_words=True)
            self.assertEqual([(r[1:301], r[301:].rstrip()) for r in table_records(vq.read("words.dbf"))], words)
            header_length = int.from_bytes(vq.read("matrix.dbf")[8:10], "little")
            self.assertEqual((header_length - 33) // 32, 1024)

    def test_a_word_list_of_200000_lines(self):
        data = b"".join(b"w%06d\n" % k for k in range(200000))
        with Vq(files={"words.txt": data, "text.txt": "w000001 w000002\nw199999\n"}, env=ENV) as vq:
            # The words are sorted in memory for the index: 60 MB of keys.
            self.run_vq(vq, memory_bound_mb=200, extra_words=True)
            words = table_records(vq.read("words.dbf"))
            self.assertEqual(len(words), 200000)
            self.assertEqual(words[-1][301:].rstrip(), b"var200000")
            matrix = vq.read("matrix.dbf")
            self.assertEqual((int.from_bytes(matrix[8:10], "little") - 33) // 32, 1024)
            self.assertEqual(table_records(matrix)[0][1:16], b"    0    1    1")


if __name__ == "__main__":
    terminal.run_tests()
