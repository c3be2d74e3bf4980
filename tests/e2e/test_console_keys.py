"""The wait for a key and the typed answer, on the terminal."""

import unittest

import terminal
from probe import Probe
from terminal import KEYS

PROMPT = "Name ? "


class WaitForKey(unittest.TestCase):
    def test_function_keys_keep_waiting_and_a_letter_ends_it(self):
        # Had any function key ended the wait, the later "x" would be part of
        # the answer.
        with Probe("wait", "accept:" + PROMPT) as probe:
            probe.wait_for("Press any key to continue ... ")
            probe.send(KEYS["F1"] + KEYS["F2"] + KEYS["SHIFT_F2"] + KEYS["ALT_F2"] + "x")
            probe.wait_for(PROMPT)
            probe.send("yz" + KEYS["ENTER"])
            self.assertEqual(probe.wait_exit(), 0)
            self.assertEqual(probe.record(), ["waited", "answer:797a", "exit:0"])

    def test_prompt_is_written_as_a_line(self):
        with Probe("line:first", "wait") as probe:
            screen = probe.wait_for("Press any key")
            self.assertEqual(screen[1].rstrip(), "first")
            self.assertEqual(screen[2], "Press any key to continue ... ".ljust(80))
            probe.wait_cursor(2, 30)
            probe.send(" ")
            self.assertEqual(probe.wait_exit(), 0)


class Accept(unittest.TestCase):
    CASES = [
        # what, keys, answer, the prompt's row afterwards
        ("letters", "ab", b"ab", PROMPT + "ab"),
        ("Backspace on an empty answer", KEYS["BACKSPACE"] * 2 + "a", b"a", PROMPT + "a"),
        ("Backspace erases the last", "abc" + KEYS["BACKSPACE"] * 2 + "d", b"ad", PROMPT + "ad"),
        ("Esc is a byte", KEYS["ESC"], b"\x1b", PROMPT + "["),
        ("function keys are ignored", KEYS["F1"] + KEYS["F2"] + "q", b"q", PROMPT + "q"),
        ("cursor keys are their codes", KEYS["LEFT"] + KEYS["HOME"] + KEYS["PAGE_DOWN"],
         b"\x13\x01\x03", PROMPT + "SAC"),
        ("Del rings the bell", "a" + KEYS["DELETE"] + "b", b"a\x07b", PROMPT + "ab"),
        ("Korean bytes", b"\xb0\xa1", b"\xb0\xa1", PROMPT + "\xb0\xa1"),
        ("blanks kept", "  a  ", b"  a  ", PROMPT + "  a"),
    ]

    def test_keys_make_the_answer(self):
        for what, keys, answer, row in self.CASES:
            with self.subTest(what), Probe("accept:" + PROMPT, "spin") as probe:
                probe.wait_for(PROMPT)
                probe.send(keys)
                probe.wait_row(1, row)
                probe.send(KEYS["ENTER"])
                probe.wait_until(lambda p: p.record(), "the answer")
                self.assertEqual(probe.answers(), [answer])
                probe.go()
                self.assertEqual(probe.wait_exit(), 0)

    def test_control_bytes_show_as_one_reverse_cell(self):
        with Probe("accept:" + PROMPT, "spin") as probe:
            probe.wait_for(PROMPT)
            probe.send(KEYS["ESC"] + KEYS["TAB"] + "z" + KEYS["ENTER"])
            probe.wait_until(lambda p: p.record(), "the answer")
            self.assertEqual(probe.answers(), [b"\x1b\tz"])
            probe.wait_row(1, PROMPT + "[Iz")
            shown = [probe.cell(1, 7 + i) for i in range(3)]
            self.assertEqual([(c.data, c.reverse) for c in shown],
                             [("[", True), ("I", True), ("z", False)])
            probe.go()
            probe.wait_exit()

    def test_answer_ends_by_itself_after_1999_bytes(self):
        with Probe("accept:" + PROMPT, "accept:Next ? ") as probe:
            probe.wait_for(PROMPT)
            probe.send("x" * 1999 + "yz")
            probe.wait_for("Next ? yz")
            probe.send(KEYS["ENTER"])
            self.assertEqual(probe.wait_exit(), 0)
            self.assertEqual(probe.answers(), [b"x" * 1999, b"yz"])


if __name__ == "__main__":
    terminal.run_tests()
