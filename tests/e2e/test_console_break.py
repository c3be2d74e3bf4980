"""The break key (Alt-C) and the end of the terminal, on the terminal."""

import signal
import unittest

import terminal
from probe import Probe
from terminal import KEYS

QUESTION = ["Do you really want to exit the", "console_probe application now ?"]


class BreakKey(unittest.TestCase):
    def test_yes_ends_the_run_with_0(self):
        cases = [
            ("Alt-C, y", KEYS["ALT_C"], "y"),
            ("Alt-Shift-C, Y", "\x1bC", "Y"),
            ("Ctrl-C, Right, Enter", KEYS["CTRL_C"], KEYS["RIGHT"] + KEYS["ENTER"]),
            ("Ctrl-Alt-C, y", "\x1b\x03", "y"),
        ]
        for what, break_key, yes in cases:
            with self.subTest(what), Probe("line:working", "spin") as probe:
                probe.wait_for("working")
                probe.send(break_key)
                screen = probe.wait_for("Quit ...")
                for line in QUESTION:
                    self.assertTrue(any(line in row for row in screen), line)
                self.assertTrue(any("No    Yes" in row for row in screen))
                probe.send(yes)
                self.assertEqual(probe.wait_exit(), 0)
                self.assertEqual(probe.record(), ["exit:0"])

    def test_no_goes_on_and_keeps_the_keys_typed_before(self):
        for what, no in [("n", "n"), ("Esc", KEYS["ESC"]), ("Enter on No", KEYS["ENTER"])]:
            with self.subTest(what), Probe("line:working", "spin", "accept:Next ? ") as probe:
                probe.wait_for("working")
                probe.send("ab")
                probe.send(KEYS["ALT_C"])
                probe.wait_for("Quit ...")
                probe.send(no)
                probe.wait_gone("Quit ...")
                self.assertEqual(probe.row(1).rstrip(), "working")
                probe.go()
                probe.wait_for("Next ? ab")
                probe.send(KEYS["ENTER"])
                self.assertEqual(probe.wait_exit(), 0)
                self.assertEqual(probe.record(), ["spun", "answer:6162", "exit:0"])

    def test_works_in_the_wait_and_the_answer(self):
        with Probe("wait", "accept:Name ? ") as probe:
            probe.wait_for("Press any key")
            probe.send(KEYS["ALT_C"])
            probe.wait_for("Quit ...")
            probe.send("n")
            probe.wait_gone("Quit ...")
            probe.send("x")
            probe.wait_for("Name ? ")
            probe.send("a" + KEYS["ALT_C"])
            probe.wait_for("Quit ...")
            probe.send("n")
            probe.wait_gone("Quit ...")
            probe.wait_row(2, "Name ? a")
            probe.send("b" + KEYS["ENTER"])
            self.assertEqual(probe.wait_exit(), 0)
            self.assertEqual(probe.answers(), [b"ab"])

            with Probe("accept:Name ? ") as quitting:
                quitting.wait_for("Name ? ")
                quitting.send("abc" + KEYS["ALT_C"])
                quitting.wait_for("Quit ...")
                quitting.send("y")
                self.assertEqual(quitting.wait_exit(), 0)
                self.assertEqual(quitting.answers(), [])


class EndOfTerminal(unittest.TestCase):
    def test_termination_signals_end_the_run_with_2(self):
        for name, number in [("SIGTERM", signal.SIGTERM), ("SIGHUP", signal.SIGHUP)]:
            for steps in (["line:working", "spin"], ["line:working", "wait"]):
                with self.subTest(name, step=steps[-1]), Probe(*steps) as probe:
                    probe.wait_for("working")
                    probe.process.send_signal(number)
                    self.assertEqual(probe.wait_exit(), 2)
                    self.assertEqual(probe.record(), ["exit:2"])
                    # The terminal is given back, with the last screen on it.
                    self.assertEqual(probe.row(0).rstrip(), "working")

    def test_closing_the_terminal_ends_the_run_with_2(self):
        for steps in (["line:working", "spin"], ["line:working", "accept:Name ? "]):
            with self.subTest(steps[-1]), Probe(*steps) as probe:
                probe.wait_for("working")
                self.assertEqual(probe.hang_up(), 2)
                self.assertEqual(probe.record(), ["exit:2"])


if __name__ == "__main__":
    terminal.run_tests()
