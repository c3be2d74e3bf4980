"""What the user meets in a whole run of vq: the banner, the prompt, the
name rules, the closing display and the files left behind."""

import unittest

import terminal
from terminal import KEYS
from vq_run import FIRST_MEAN, PROMPT, SECOND_MEAN, Vq, expected_file, fixture_listing

BANNER_ROWS = {
    3: "         The maximum number of different words is 1024.",
    4: "         The words have to be unique. ",
    7: "         The number of documents is only limited by the disk-size. ",
    10: "         The maximum length of lines is 999.",
    19: "         The programme may overwrite files in the same directory !  ",
    20: "         Therefore, run the programme in a special directory. ",
}


class Dialogue(unittest.TestCase):
    def test_banner_warning_and_prompt_stand_on_their_rows(self):
        with Vq(fixture="cellcycle") as vq:
            vq.wait_row(22, "Press any key to continue ...")
            screen = vq.screen()
            self.assertEqual(screen[0].strip(), "")
            self.assertTrue(screen[1].strip())
            for row, text in BANNER_ROWS.items():
                self.assertEqual(screen[row].rstrip(), text.rstrip(), row)
            # F1 and the function keys do not end the wait.
            vq.send(KEYS["F1"] + KEYS["F2"] + KEYS["SHIFT_F2"])
            vq.send("x")
            vq.wait_row(7, PROMPT.rstrip())
            screen = vq.screen()
            self.assertEqual(screen[3].rstrip(), "             The file-extension .TXT is obligatory !")
            self.assertEqual(screen[4].rstrip(), "             Other file-extensions will lead to a program abort.")
            self.assertEqual(vq.cursor(), (7, len(PROMPT)))
            # Backspace on an empty answer changes nothing.
            vq.send(KEYS["BACKSPACE"] + "ab" + KEYS["BACKSPACE"])
            vq.wait_row(7, PROMPT + "a")
            self.assertEqual(vq.cursor(), (7, len(PROMPT) + 1))
            vq.send(KEYS["BACKSPACE"] + KEYS["ENTER"])
            self.assertEqual(vq.wait_for_means(), (FIRST_MEAN + "0.707", SECOND_MEAN + "0.707"))
            self.assertEqual(vq.wait_exit(), 0)
            # The result stays readable in the terminal after vq has ended.
            self.assertTrue(any(FIRST_MEAN + "0.707" in row for row in vq.screen()))

    def test_a_whole_run_leaves_the_worked_files(self):
        with Vq(fixture="mixed") as vq:
            vq.answer("")
            self.assertEqual(vq.wait_for_means(), (FIRST_MEAN + "0.258", SECOND_MEAN + "0.645"))
            self.assertEqual(vq.wait_exit(), 0)
            names = fixture_listing("mixed")
            self.assertEqual(vq.files(), names)
            for name in names:
                self.assertEqual(vq.read(name), expected_file("mixed", name), name)

    def test_more_than_1024_words_bring_the_warning_and_a_wait(self):
        for count, warned in [(1024, False), (1025, True)]:
            words = "".join("w%d\n" % i for i in range(1, count + 1))
            with self.subTest(count=count), Vq(files={"text.txt": "w1 w2\n", "words.txt": words}) as vq:
                vq.answer("")
                if warned:
                    vq.wait_row(5, "Press any key to continue ...")
                    screen = vq.screen()
                    self.assertEqual(screen[2].rstrip(), "Only the first 1024 words will be included.")
                    self.assertEqual(screen[3].rstrip(), "If you want to escape, use Ctrl-Alt-C.")
                    self.assertEqual([row.strip() for row in screen[6:]], [""] * 19)
                    vq.send(KEYS["F1"] + "x")
                vq.wait_for_means()
                self.assertEqual(vq.wait_exit(), 0)
                self.assertEqual(vq.read("cosine.dat")[:17], b"\r\n*Vertices 1024\r")

    def test_the_answer_names_the_word_list(self):
        cases = [
            ("", "words.txt"),
            ("   ", "words.txt"),
            (KEYS["ESC"], "words.txt"),
            ("list.doc", "list.txt"),
            ("my.list.txt", "my.txt"),
            ("data", "data.txt"),
            ("words.TXT", "words.txt"),
            ("  abc", "abc.txt"),
        ]
        for answer, list_name in cases:
            with self.subTest(answer=answer), Vq(files={"text.txt": "alpha beta\n", list_name: "beta\n"}) as vq:
                vq.answer(answer)
                vq.wait_for_means()
                self.assertEqual(vq.wait_exit(), 0)
                words = vq.read("words.dbf")
                self.assertEqual(words[4], 1)
                self.assertEqual(words[97:102], b" beta")


if __name__ == "__main__":
    terminal.run_tests()
