"""Faults in a run of vq, on the terminal: input files that cannot be read,
writes that fail, network files that cannot be made, an index file that
cannot be written, and the break key at any moment.  Whatever happens, the
error is shown as it is, Abort ends the run with 2 and Ignore lets it go on,
and every table left behind agrees with its header."""

import os
import random
import time
import unittest

import terminal
from terminal import KEYS
from vq_run import FIRST_MEAN, SECOND_MEAN, Vq, expected_file, table_records

ZERO_MEANS = (FIRST_MEAN + "0.000", SECOND_MEAN + "0.000")


def read_only(path):
    os.chmod(path, 0o444)


class Faults(unittest.TestCase):
    def assert_tables_well_formed(self, vq):
        tables = vq.tables()
        self.assertIn("words.dbf", tables)
        self.assertEqual(vq.badly_formed_tables(), [])

    def test_a_table_write_that_fails(self):
        # Every file may hold 40,000 bytes: vq.dbf, 1,000 bytes a title,
        # fills up in the import of text.txt, which stops there.
        titles = "".join("cell cycle %d\n" % t for t in range(100))
        for answer in ("Abort", "Ignore"):
            with self.subTest(answer=answer), \
                    Vq(files={"words.txt": "cell\ncycle\n", "text.txt": titles}, file_size_limit=40000) as vq:
                vq.answer("")
                self.assertEqual(vq.wait_error(), ["I/O error 103", "file write error",
                                                    "file '%s'" % vq.path("vq.dbf")])
                if answer == "Abort":
                    vq.send("a")
                    self.assertEqual(vq.wait_exit(), 2)
                else:
                    # Each table that meets the limit says so once: vq.dbf,
                    # its packed copy, and title.dbf, 1,015 bytes a title.
                    shown = vq.ignore_every_error()
                    self.assertEqual([lines[2] for lines in shown],
                                     ["file '%s'" % vq.path(name) for name in ("vq.dbf", "vq.dbf.pack", "title.dbf")])
                    self.assertEqual(vq.wait_exit(), 0)
                    self.assertEqual(len(table_records(vq.read("title.dbf"))), 39)
                self.assert_tables_well_formed(vq)
                records = table_records(vq.read("vq.dbf"))
                self.assertEqual(len(records), 39)
                self.assertEqual(records[-1][:14], b" cell cycle 38")

    def test_a_network_file_write_that_fails(self):
        # Thirty words of 300 bytes: every table and coocc.dat stay below
        # 15,000 bytes, cosine.dat, with a long label and a row per word,
        # does not.
        words = "".join("%02d%s\n" % (k, "x" * 298) for k in range(30))
        limit = 15000
        for answer in ("Abort", "Ignore"):
            with self.subTest(answer=answer), \
                    Vq(files={"words.txt": words, "text.txt": "a title\n"}, file_size_limit=limit) as vq:
                vq.answer("")
                self.assertEqual(vq.wait_error(), ["I/O error 103", "file write error",
                                                    "file '%s'" % vq.path("cosine.dat")])
                if answer == "Abort":
                    vq.send("a")
                    self.assertEqual(vq.wait_exit(), 2)
                else:
                    vq.ignore()
                    self.assertEqual(vq.wait_for_means(), ZERO_MEANS)
                    self.assertEqual(vq.exit_code, 0)
                self.assert_tables_well_formed(vq)
                # coocc.dat is whole: four head lines, 30 labels, DATA:, 30
                # rows, and the empty line at its end.
                coocc = vq.read("coocc.dat")
                self.assertEqual(coocc.count(b"\r\n"), 4 + 30 + 1 + 30 + 1)
                self.assertTrue(coocc.endswith(b"0 " * 30 + b"\r\n"))
                self.assertEqual(len(vq.read("cosine.dat")), limit)

    def test_network_files_that_cannot_be_made(self):
        cases = [
            ("coocc.dat read-only", "coocc.dat", "cosine.dat", True),
            ("coocc.dat a directory", "coocc.dat", "cosine.dat", False),
            ("cosine.dat read-only", "cosine.dat", "coocc.dat", True),
            ("cosine.dat a directory", "cosine.dat", "coocc.dat", False),
        ]
        for what, spoilt, other, as_file in cases:
            with self.subTest(what), Vq(fixture="cellcycle") as vq:
                if as_file:
                    vq.write(spoilt, "an earlier run's file")
                    read_only(vq.path(spoilt))
                else:
                    os.mkdir(vq.path(spoilt))
                vq.answer("")
                self.assertEqual(vq.wait_error(), ["I/O error 101", "file open error",
                                                    "file '%s'" % vq.path(spoilt)])
                vq.ignore()
                self.assertEqual(vq.wait_for_means(), (FIRST_MEAN + "0.707", SECOND_MEAN + "0.707"))
                self.assertEqual(vq.exit_code, 0)
                self.assertEqual(vq.read(other), expected_file("cellcycle", other))
                if as_file:
                    self.assertEqual(vq.read(spoilt), b"an earlier run's file")
                else:
                    self.assertTrue(os.path.isdir(vq.path(spoilt)))
                self.assert_tables_well_formed(vq)

    def test_a_read_only_word_index(self):
        # Without the index the repeats are looked for in record order: only
        # a repeat right after its word goes.
        with Vq(files={"words.txt": "zebra\napple\nzebra\nnet\nnet\n", "text.txt": "zebra apple net\n"}) as vq:
            vq.write("word.idx", "an earlier run's index")
            read_only(vq.path("word.idx"))
            vq.answer("")
            vq.wait_for_means()
            self.assertEqual(vq.exit_code, 0)
            self.assertNotIn(b"error", vq.output)
            self.assertEqual(vq.read("word.idx"), b"an earlier run's index")
            words = [(r[1:301].rstrip(), r[301:].rstrip()) for r in table_records(vq.read("words.dbf"))]
            self.assertEqual(words, [(b"zebra", b"var1"), (b"apple", b"var2"), (b"zebra", b"var3"),
                                     (b"net", b"var4")])
            self.assert_tables_well_formed(vq)

    def test_the_break_key_at_any_moment(self):
        # A run of 1,000 words and 3,000 titles.  The break key comes at a
        # random moment of a stage: a random wait after the stage's first
        # file shows up, shorter than the stage lasts even in a fast build.
        # The tables must be whole whatever the moment.
        words = "".join("w%d\n" % k for k in range(1000))
        titles = "".join(" ".join("w%d" % ((t * 7 + k * 131) % 1000) for k in range(6)) + "\n"
                         for t in range(3000))
        stages = [  # the file that shows the stage has begun, the longest wait
            ("title.dbf", 0.05),    # titles copied and normalised
            ("matrix.dbf", 0.3),    # the words counted, title by title
            ("matrix2.dbf", 0.03),  # cosines
        ]
        chance = random.Random(8)
        for stage, longest in stages:
            wait = chance.uniform(0, longest)
            # A machine faster than the waits were made for may finish the
            # stage first: then the same moment is tried again, earlier.
            attempts = 6
            for attempt in range(attempts):
                with self.subTest(stage=stage, wait=round(wait, 3)), \
                        Vq(files={"words.txt": words, "text.txt": titles}) as vq:
                    vq.answer("")
                    vq.wait_until(lambda t: os.path.exists(t.path(stage)), stage, timeout=120)
                    deadline = time.monotonic() + wait
                    while time.monotonic() < deadline:
                        vq._read(0.005)
                    vq.send(KEYS["ALT_C"])
                    vq.wait_until(lambda t: any("Quit ..." in row for row in t.screen()) or t.process.poll() is not None,
                                  "the break key's question")
                    if vq.process.poll() is not None and attempt < attempts - 1:
                        wait /= 4
                        continue
                    self.assertIsNone(vq.process.poll(), "the run ended before the break key")
                    vq.send("y")
                    self.assertEqual(vq.wait_exit(), 0)
                    self.assertFalse(any(FIRST_MEAN in row for row in vq.last_screen()))
                    self.assert_tables_well_formed(vq)
                    break

if __name__ == "__main__":
    terminal.run_tests()
