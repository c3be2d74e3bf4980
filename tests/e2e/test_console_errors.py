"""The error dialogue, on the terminal."""

import os
import unittest

import terminal
from probe import Probe
from terminal import KEYS

OVERFLOW = "error:run_time|1|0|DBFIDX:REPLACE;Numeric overflow;RTE 1 (data width error)"
MISSING = "error:io|101|0|file open error;file 'words.txt'"
FATAL = "error:run_time|9|1|internal failure"
CHOICES = "Abort    Ignore    Callstack    Debug    Print"
CONFIRM = "No,error message    Yes,ignore error"
# Text under the box, which must be there again after it.
UNDER = ["line:" + ("row %d " % n) * 10 for n in range(1, 22)]


def box_lines(screen):
    """The lines inside the box, without its border and margins."""
    return [row.split("\u2502")[1].strip() for row in screen if row.count("\u2502") == 2]


class ErrorDialogue(unittest.TestCase):
    def test_shows_the_error_and_its_choices(self):
        cases = [
            (OVERFLOW, ["Run-time error 1", "DBFIDX:REPLACE", "Numeric overflow",
                        "RTE 1 (data width error)", "", CHOICES]),
            (MISSING, ["I/O error 101", "file open error", "file 'words.txt'", "", CHOICES]),
            (FATAL, ["Run-time error 9", "internal failure", "", "Abort    Callstack    Print"]),
        ]
        for error, lines in cases:
            with self.subTest(error), Probe(error) as probe:
                screen = probe.wait_for("Abort")
                self.assertEqual(box_lines(screen)[1:], lines)
                probe.send("a")
                self.assertEqual(probe.wait_exit(), 2)

    def test_abort_ends_the_run_with_2(self):
        for what, keys in [("hot key", "a"), ("upper case", "A"), ("Enter on the first", KEYS["ENTER"]),
                           ("Left wraps, Right back", KEYS["LEFT"] + KEYS["RIGHT"] + KEYS["ENTER"])]:
            with self.subTest(what), Probe(OVERFLOW, "line:after") as probe:
                probe.wait_for(CHOICES)
                probe.send(keys)
                self.assertEqual(probe.wait_exit(), 2)
                self.assertEqual(probe.record(), ["exit:2"])

    def test_ignore_asks_first(self):
        cases = [
            # what, keys to Ignore, keys to confirm, ignored
            ("hot keys", "i", "y", True),
            ("arrows", KEYS["RIGHT"] + KEYS["ENTER"], KEYS["RIGHT"] + KEYS["ENTER"], True),
            ("Esc is Ignore", KEYS["ESC"], "Y", True),
            ("No shows the error again", "i", "n", False),
            ("Esc shows the error again", "i", KEYS["ESC"], False),
        ]
        for what, ignore, confirm, ignored in cases:
            with self.subTest(what), Probe(*UNDER, OVERFLOW, "spin") as probe:
                probe.wait_for("Abort")
                probe.send(ignore)
                screen = probe.wait_for(CONFIRM)
                self.assertEqual(box_lines(screen)[1:], [
                    "Warning: Ignoring an error may cause subsequent",
                    "follow-up errors or an unpredictable behaviour !", "",
                    "Are you sure, you want to ignore this error ?", "", CONFIRM])
                probe.send(confirm)
                if ignored:
                    probe.wait_gone(CONFIRM)
                    probe.wait_until(lambda p: p.record() == ["ignored"], "the job to go on")
                    # The screen under the box is back as it was.
                    self.assertEqual([row.rstrip() for row in probe.screen()[1:22]],
                                     [step[len("line:"):].rstrip() for step in UNDER])
                    probe.go()
                    self.assertEqual(probe.wait_exit(), 0)
                else:
                    probe.wait_for(CHOICES)
                    probe.send("a")
                    self.assertEqual(probe.wait_exit(), 2)

    def test_callstack_and_debug_return_to_the_choices(self):
        with Probe(MISSING) as probe:
            probe.wait_for(CHOICES)
            probe.send("c")
            screen = probe.wait_for("Press any key")
            self.assertEqual(box_lines(screen)[1:3], ["quorlan", "cosine"])
            self.assertTrue(any("Callstack" in row and "\u2500" in row for row in screen))
            probe.send("x")
            probe.wait_for(CHOICES)
            probe.send("d")
            screen = probe.wait_for("Severity")
            self.assertEqual(box_lines(screen)[1:6], [
                "Kind:     I/O", "Code:     101", "Severity: 2", "Fatal:    no",
                "Text:     file open error;file 'words.txt'"])
            probe.send(KEYS["ENTER"])
            probe.wait_for(CHOICES)
            probe.send("a")
            self.assertEqual(probe.wait_exit(), 2)

    def test_print_appends_the_report(self):
        with Probe(MISSING, MISSING) as probe:
            for _ in range(2):
                probe.wait_for(CHOICES)
                probe.send("p")
                probe.wait_for("Report appended to vq-error.txt")
                probe.send("i")
                probe.wait_for(CONFIRM)
                probe.send("y")
                probe.wait_gone(CONFIRM)
            self.assertEqual(probe.wait_exit(), 0)
            with open(os.path.join(probe.directory, "vq-error.txt"), encoding="latin-1") as file:
                report = file.read()
        one = "I/O error 101\nfile open error\nfile 'words.txt'\nCallstack:\n  quorlan\n  cosine\n\n"
        self.assertEqual(report, one * 2)

    def test_print_says_when_the_report_file_cannot_be_opened(self):
        with Probe(MISSING) as probe:
            probe.wait_for(CHOICES)
            report_file = os.path.join(probe.directory, "vq-error.txt")
            os.mkdir(report_file)
            probe.send("p")
            probe.wait_for("Could not write vq-error.txt")
            probe.send("a")
            self.assertEqual(probe.wait_exit(), 2)
            self.assertEqual(os.listdir(report_file), [])

    def test_fatal_error_cannot_be_ignored(self):
        with Probe(FATAL) as probe:
            probe.wait_for("Abort    Callstack    Print")
            # Neither "i" nor Esc means anything here; Right and Enter taking
            # Callstack show that the box was still reading keys after them.
            probe.send("i" + KEYS["ESC"] + KEYS["RIGHT"] + KEYS["ENTER"])
            probe.wait_for("Press any key")
            probe.send("x")
            probe.wait_for("Abort    Callstack    Print")
            # The highlight stays on the choice last taken.
            probe.send(KEYS["LEFT"] + KEYS["ENTER"])
            self.assertEqual(probe.wait_exit(), 2)


if __name__ == "__main__":
    terminal.run_tests()
