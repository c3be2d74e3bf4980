"""Line and positioned output, the screen left after the run, and the
terminals the console refuses."""

import subprocess
import unittest

import terminal
from probe import Probe

MEAN = "The mean of the cosine of the lower triangle is  :  0.707"
MEAN2 = "but when the zeros are not included (cosine > 0) :  0.707"
CLOSING = ["line:" + "x" * 70, "line:stale row 15 " * 3, "clear", "at:10,10:" + MEAN,
           "at:11,10:" + MEAN2, "at:15,0:" + "y" * 60, "clear_row:15,10"]


class Output(unittest.TestCase):
    def test_lines_positions_and_scrolling(self):
        steps = ["line:one", "line:", "line:three", "at:5,3:here", "line:after",
                 "at:7,75:wrapping", "clear_row:7,77", "line:end"]
        with Probe(*steps, "spin") as probe:
            probe.wait_for("end")
            rows = [row.rstrip() for row in probe.screen()]
            # The cleared row keeps the cursor, so "end" goes on the next row.
            self.assertEqual(rows[:10], ["", "one", "", "three", "", "   here", "after",
                                         " " * 75 + "wr", "end", ""])
            probe.go()
            probe.wait_exit()

        with Probe(*["line:line %d" % n for n in range(1, 31)], "spin") as probe:
            probe.wait_for("line 30")
            rows = [row.rstrip() for row in probe.screen()]
            self.assertEqual(rows, ["line %d" % n for n in range(6, 31)])
            probe.go()
            probe.wait_exit()

    def test_bytes_go_out_as_they_are(self):
        steps = [b"line:\xc7\xd1\xb1\xb9\xbe\xee \x80\xff", b"line:tab\there\x1b", b"spin"]
        with Probe(*steps) as probe:
            probe.wait_for("tab")
            self.assertEqual(probe.row(1).rstrip(), "\xc7\xd1\xb1\xb9\xbe\xee \ufffd\xff")
            self.assertEqual(probe.row(2).rstrip(), "tabIhere[")
            self.assertTrue(probe.cell(2, 3).reverse and probe.cell(2, 8).reverse)
            probe.go()
            self.assertEqual(probe.wait_exit(), 0)

    def test_closing_display_stays_after_the_run(self):
        # xterm keeps the run on its alternate screen; vt100 has none.
        for term in ("xterm", "vt100"):
            with self.subTest(term), Probe(*CLOSING, "spin", term=term) as probe:
                probe.wait_for(MEAN2)
                probe.wait_cursor(15, 10)
                self.assertEqual(probe.row(15).rstrip(), "y" * 10)
                probe.go()
                self.assertEqual(probe.wait_exit(), 0)
                rows = [row.rstrip() for row in probe.screen()]
                shown = [row for row in rows if row]
                self.assertEqual(shown[:3], [" " * 10 + MEAN, " " * 10 + MEAN2, "y" * 10])
                self.assertEqual(len(shown), 3)


class RefusedTerminals(unittest.TestCase):
    def test_not_a_terminal(self):
        result = subprocess.run([terminal.PROBE, "/dev/null", "line:x"], stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=terminal.TIMEOUT)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, b"console_probe: standard input and output must be a terminal\n")
        self.assertEqual(result.stdout, b"")

    def test_small_or_unknown_terminals(self):
        cases = [
            ((69, 23), "xterm", "console_probe: the terminal has 69 columns and 23 rows; "
                                "at least 70 columns and 23 rows are needed"),
            ((80, 22), "xterm", "console_probe: the terminal has 80 columns and 22 rows; "
                                "at least 70 columns and 23 rows are needed"),
            ((80, 25), "no-such-terminal", "console_probe: unknown terminal type "
                                           "'no-such-terminal' (set TERM)"),
            ((80, 25), "dumb", "console_probe: the terminal type 'dumb' cannot place the cursor; "
                               "run console_probe in a full-screen terminal such as xterm"),
        ]
        for (columns, rows), term, message in cases:
            with self.subTest(message), \
                    Probe("line:x", columns=columns, rows=rows, term=term) as probe:
                self.assertEqual(probe.wait_exit(), 1)
                self.assertEqual(probe.row(0).rstrip(), message[:columns].rstrip())
                self.assertEqual(probe.record(), [])

        with Probe("line:x", columns=70, rows=23) as probe:
            self.assertEqual(probe.wait_exit(), 0)


if __name__ == "__main__":
    terminal.run_tests()
