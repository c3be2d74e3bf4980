"""The break key and the error dialogue in a run of vq: how the run ends,
its exit code, and that every table left behind agrees with its header."""

import unittest

import terminal
from terminal import KEYS
from vq_run import FIRST_MEAN, SECOND_MEAN, Vq, table_is_well_formed

STOPPED = "The run was stopped before its end; the files it was writing are incomplete."


def rows_after_the_end(vq):
    """The normal screen once vq has ended, without its blank rows."""
    return [row.rstrip() for row in vq.screen() if row.strip()]


class Interruptions(unittest.TestCase):
    def test_break_key_yes_ends_with_0_and_closed_tables(self):
        with Vq(fixture="cellcycle") as vq:
            vq.wait_row(22, "Press any key to continue ...")
            vq.send(KEYS["ALT_C"])
            screen = vq.wait_for("Quit ...")
            self.assertTrue(any("Do you really want to exit the" in row for row in screen))
            self.assertTrue(any("vq application now ?" in row for row in screen))
            vq.send("y")
            self.assertEqual(vq.wait_exit(), 0)
            self.assertTrue(table_is_well_formed(vq.read("words.dbf")))
            self.assertNotIn("matrix.dbf", vq.files())
            # The banner's last screen, and below it why the run ended there.
            self.assertEqual(rows_after_the_end(vq)[-2:], ["Press any key to continue ...", STOPPED])

    def test_break_key_no_goes_on(self):
        with Vq(fixture="cellcycle") as vq:
            vq.wait_row(22, "Press any key to continue ...")
            vq.send(KEYS["ALT_C"])
            vq.wait_for("Quit ...")
            vq.send("n")
            vq.wait_gone("Quit ...")
            vq.answer("")
            self.assertEqual(vq.wait_for_means(), (FIRST_MEAN + "0.707", SECOND_MEAN + "0.707"))
            self.assertEqual(vq.wait_exit(), 0)
            self.assertEqual(rows_after_the_end(vq), [" " * 10 + FIRST_MEAN + "0.707", " " * 10 + SECOND_MEAN + "0.707"])

    def test_missing_word_list_abort_ends_with_2(self):
        with Vq(fixture="cellcycle") as vq:
            vq.answer("nosuch")
            screen = vq.wait_for("I/O error 101")
            self.assertTrue(any("file open error" in row for row in screen))
            self.assertTrue(any("file 'nosuch.txt'" in row for row in screen))
            vq.send("a")
            self.assertEqual(vq.wait_exit(), 2)
            self.assertTrue(table_is_well_formed(vq.read("words.dbf")))
            # The running notice, the last screen, and below it the error.
            rows = rows_after_the_end(vq)
            self.assertIn("You may Escape at any time with Alt - C", rows[-2])
            self.assertEqual(rows[-1], "I/O error 101: file open error: file 'nosuch.txt'")

    def test_missing_word_list_ignore_goes_on_without_words(self):
        with Vq(fixture="cellcycle") as vq:
            vq.answer("nosuch")
            vq.wait_for("I/O error 101")
            vq.send("i")
            vq.wait_for("Are you sure, you want to ignore this error ?")
            vq.send("y")
            self.assertEqual(vq.wait_for_means(), (FIRST_MEAN + "0.000", SECOND_MEAN + "0.000"))
            self.assertEqual(vq.wait_exit(), 0)
            # An error the run went on after did not end it.
            self.assertEqual(rows_after_the_end(vq), [" " * 10 + FIRST_MEAN + "0.000", " " * 10 + SECOND_MEAN + "0.000"])
            for name in ("words.dbf", "title.dbf", "matrix.dbf", "coocc.dbf", "cosine.dbf", "matrix2.dbf"):
                self.assertTrue(table_is_well_formed(vq.read(name)), name)
            self.assertEqual(vq.read("coocc.dat"), b"\r\nDL\r\nN=0\r\nFORMAT = FULLMATRIX DIAGONAL PRESENT"
                             b"\r\nLABELS:\r\nDATA:\r\n")


if __name__ == "__main__":
    terminal.run_tests()
