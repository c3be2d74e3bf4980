"""vq on a disk that fills up and under a limit on the size of a file, held
to the build that writes every record and header when it is made and sets
no room aside (VQ_ONE_WRITE_AT_A_TIME names it).  Records that wait in
memory must change nothing the user sees or keeps: the same boxes, the same
exit code, the same last screen, every file the same byte for byte.  And
the room vq sets aside on the disk ahead of growing tables is all given
back however the run ends: at its end, by Abort, or by the break key.

The small disks are tmpfs file systems mounted for the test, which needs
root; where mounting is refused those tests are skipped, with the reason."""

import os
import random
import subprocess
import tempfile
import unittest

import terminal
from terminal import KEYS
from vq_run import CHOICES, FIRST_MEAN, PROMPT, Vq

REFERENCE = os.environ.get("VQ_ONE_WRITE_AT_A_TIME")
PAGE = os.sysconf("SC_PAGE_SIZE")
KIB = 1024


class SmallDisk:
    """A tmpfs of `size` bytes mounted on `directory` while it is entered.
    Where it cannot be mounted, the test that asked is skipped and says
    why."""

    def __init__(self, directory, size):
        self.directory = directory
        self.size = size

    def __enter__(self):
        try:
            result = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d,mode=0755" % self.size,
                                     "tmpfs", self.directory], capture_output=True, text=True)
            refusal = (result.stderr.strip().splitlines() or ["mount exited with %d" % result.returncode])[0]
        except OSError as error:
            result, refusal = None, str(error)
        if result is None or result.returncode != 0:
            raise unittest.SkipTest("cannot mount a tmpfs on %s: %s" % (self.directory, refusal))
        return self.directory

    def __exit__(self, *exc):
        subprocess.run(["umount", self.directory], check=True)
        return False


def files_holding_room(directory):
    """The files that hold more of the disk than their length needs: room
    set aside and never given back."""
    holding = []
    for name in sorted(os.listdir(directory)):
        info = os.stat(os.path.join(directory, name))
        if info.st_blocks * 512 > -(-info.st_size // PAGE) * PAGE:
            holding.append("%s: %d bytes of disk for %d" % (name, info.st_blocks * 512, info.st_size))
    return holding


def job_of(titles, words, seed):
    """The input files of a job: titles of two to six of the words each, the
    same on every run."""
    chance = random.Random(seed)
    text = "".join("Title %d:%s\n" % (t + 1, "".join(" " + chance.choice(words) for _ in range(chance.randint(2, 6))))
                   for t in range(titles))
    return {"words.txt": "".join(word + "\n" for word in words), "text.txt": text}


# About 150 KB on the disk in all, the input included.
SMALL_JOB = job_of(51, ["cell", "cycle", "protein", "gene", "network", "model", "cancer", "growth", "signal",
                        "membrane"], seed=5)


class Outcome:
    """What a run left: the boxes it showed (with the file's name only, so
    that runs in two directories compare), its exit code, its screens, and
    every file of its directory with its bytes."""

    def __init__(self, vq, boxes):
        self.boxes = [[line.replace(vq.directory + "/", "") for line in box] for box in boxes]
        self.exit_code = vq.wait_exit()
        self.last_screen = vq.last_screen()
        self.screen = [row.replace(vq.directory + "/", "") for row in vq.screen()]
        self.files = {name: vq.read(name) for name in vq.files()}
        self.badly_formed_tables = vq.badly_formed_tables()
        self.files_holding_room = files_holding_room(vq.directory)


class SmallDiskTest(unittest.TestCase):
    def setUp(self):
        self.assertTrue(REFERENCE, "VQ_ONE_WRITE_AT_A_TIME names no reference build")

    def assert_same_outcome(self, outcome, reference):
        self.assertEqual(outcome.boxes, reference.boxes)
        self.assertEqual(outcome.exit_code, reference.exit_code)
        self.assertEqual(outcome.last_screen, reference.last_screen)
        self.assertEqual(outcome.screen, reference.screen)
        self.assertEqual(sorted(outcome.files), sorted(reference.files))
        self.assertEqual([name for name in outcome.files if outcome.files[name] != reference.files[name]], [],
                         "files whose bytes differ")
        self.assertEqual(outcome.badly_formed_tables, [])
        self.assertEqual(reference.badly_formed_tables, [])

    def run_limited(self, binary, files, limit, answer):
        """A run under a limit on the size of a file set by a shell, so that
        only vq itself keeps a write past it from killing it; Abort at the
        first box, or Ignore on every box."""
        with Vq(files=files, file_size_limit=limit, sigxfsz_ignored=False, binary=binary) as vq:
            vq.answer("")
            if answer == "Abort":
                boxes = [vq.wait_error()]
                vq.send("a")
            else:
                boxes = vq.ignore_every_error()
            return Outcome(vq, boxes)

    def test_writes_past_the_file_size_limit_are_reported_as_on_a_full_disk(self):
        jobs = [  # the file that meets the limit, the input files, the limit, the files named when every box is ignored
            # 1,000 bytes a title in vq.dbf, its packed copy and title.dbf:
            # each meets the limit once, as the import stops there.
            ("vq.dbf", {"words.txt": "cell\ncycle\n", "text.txt": "".join("cell cycle %d\n" % t for t in range(100))},
             80 * 512, ["vq.dbf", "vq.dbf.pack", "title.dbf"]),
            # 300 words: 1,501 bytes a title in matrix.dbf, which sets room
            # aside in large steps; words.dbf, vq.dbf and title.dbf stay
            # below the limit.  Every record past it is a box of its own,
            # hundreds in the tables after it, which cannot be told apart
            # on the screen: Abort only.
            ("matrix.dbf", job_of(100, ["w%d" % k for k in range(300)], seed=7), 256 * 512, None),
        ]
        for what, files, limit, named in jobs:
            for answer in ("Abort", "Ignore") if named else ("Abort",):
                with self.subTest(what, answer=answer):
                    outcome = self.run_limited(terminal.VQ, files, limit, answer)
                    self.assertEqual(outcome.boxes[0], ["I/O error 103", "file write error", "file '%s'" % what])
                    if answer == "Abort":
                        self.assertEqual(outcome.exit_code, 2)
                    else:
                        self.assertEqual([box[2] for box in outcome.boxes], ["file '%s'" % name for name in named])
                        self.assertEqual(outcome.exit_code, 0)
                        self.assertIn(FIRST_MEAN, "\n".join(outcome.last_screen))
                    self.assert_same_outcome(outcome, self.run_limited(REFERENCE, files, limit, answer))

    def disk_directory(self):
        """A fresh directory to mount small disks on; the test is skipped
        here if they cannot be mounted."""
        directory = tempfile.mkdtemp(prefix="vq-disk-")
        self.addCleanup(os.rmdir, directory)
        with SmallDisk(directory, PAGE):
            pass
        return directory

    def run_on_small_disk(self, binary, directory, size):
        """A run of the small job on a fresh disk of that size, its input
        there too; Abort at the first box, which may come at any step (on a
        disk that keeps room it should have given back, before the banner)."""
        with SmallDisk(directory, size), Vq(files=SMALL_JOB, binary=binary, directory=directory) as vq:
            boxes = []
            for text, keys in (("Press any key to continue ...", " "), (PROMPT.strip(), KEYS["ENTER"]), (FIRST_MEAN, None)):
                vq.wait_until(lambda t: any(CHOICES in row or text in row for row in t.screen()),
                              "%r or an error" % text)
                if any(CHOICES in row for row in vq.screen()):
                    boxes.append(vq.wait_error())
                    vq.send("a")
                    break
                if keys:
                    vq.send(keys)
            return Outcome(vq, boxes)

    def test_a_disk_that_fills_up_at_every_page(self):
        # From a disk that holds little more than the input to one that holds
        # the whole run, a page at a time: the disk fills in every stage.
        directory = self.disk_directory()
        named = set()
        for size in range(32 * KIB, 160 * KIB + 1, PAGE):
            with self.subTest(size=size):
                outcome = self.run_on_small_disk(terminal.VQ, directory, size)
                self.assertEqual(outcome.files_holding_room, [])
                self.assertEqual(outcome.exit_code, 2 if outcome.boxes else 0)
                reference = self.run_on_small_disk(REFERENCE, directory, size)
                self.assert_same_outcome(outcome, reference)
                named.update(box[2] for box in outcome.boxes)
        # The sweep went from a full disk in the import of the titles to a
        # run that ends as it should.
        self.assertIn("file 'vq.dbf'", named)
        self.assertIn("file 'matrix2.dbf'", named)
        self.assertEqual(outcome.boxes, [])

    def test_print_on_a_full_disk_says_the_report_could_not_be_written(self):
        # The first box of the small job on a 48 KiB disk comes as the disk
        # fills, when a user is most likely to press Print.  A report file
        # that already holds a report has room for the start of another in
        # its last page: what got in is taken out again.
        earlier = "an earlier report\n" * 224  # 4,032 bytes: 64 left in its page
        directory = self.disk_directory()
        for report_file in (None, earlier):
            files = dict(SMALL_JOB, **({"vq-error.txt": report_file} if report_file else {}))
            with self.subTest(report_file_before=bool(report_file)), SmallDisk(directory, 48 * KIB), \
                    Vq(files=files, directory=directory) as vq:
                vq.answer("")
                self.assertEqual(vq.wait_error()[0], "I/O error 103")
                for _ in range(2):
                    vq.send("p")
                    vq.wait_for("Could not write vq-error.txt")
                    self.assertFalse(any("Report appended" in row for row in vq.screen()))
                vq.send("a")
                self.assertEqual(vq.wait_exit(), 2)
                if report_file:
                    self.assertEqual(vq.read("vq-error.txt"), report_file.encode())
                else:
                    self.assertNotIn("vq-error.txt", vq.files())

    def test_no_room_is_held_once_the_run_is_over(self):
        # 1,000 words and 12,000 titles: matrix.dbf and the tables after it
        # grow by megabytes and set room aside in steps of megabytes, on a
        # disk with room for all of it; matrix.dbf grows for long enough
        # that vq looks at the keyboard several times meanwhile.
        files = {"words.txt": "".join("w%d\n" % k for k in range(1000)),
                 "text.txt": "".join(" ".join("w%d" % ((t * 7 + k * 131) % 1000) for k in range(6)) + "\n"
                                     for t in range(12000))}
        directory = self.disk_directory()
        with self.subTest("the closing display"), SmallDisk(directory, 256 << 20), \
                Vq(files=files, directory=directory) as vq:
            vq.answer("")
            vq.wait_for(FIRST_MEAN, timeout=120)
            self.assertEqual(vq.wait_exit(), 0)
            self.assertEqual(files_holding_room(directory), [])
            self.assertEqual(vq.badly_formed_tables(), [])
        # The break key once matrix.dbf holds room.  vq looks at the keyboard
        # only now and then: by the question it may have closed every table
        # that held room, or ended the run; then the run is tried again.
        held = []
        for attempt in range(10):
            with self.subTest("the break key", attempt=attempt), SmallDisk(directory, 256 << 20), \
                    Vq(files=files, directory=directory) as vq:
                vq.answer("")
                vq.wait_until(lambda t: any(name.startswith("matrix.dbf:") for name in files_holding_room(directory))
                              or t.process.poll() is not None, "matrix.dbf holding room", timeout=120)
                vq.send(KEYS["ALT_C"])
                vq.wait_until(lambda t: any("Quit ..." in row for row in t.screen()) or t.process.poll() is not None,
                              "the break key's question")
                if vq.process.poll() is not None:
                    continue
                held = files_holding_room(directory)
                vq.send("y")
                self.assertEqual(vq.wait_exit(), 0)
                self.assertFalse(any(FIRST_MEAN in row for row in vq.last_screen()))
                self.assertEqual(files_holding_room(directory), [])
                self.assertEqual(vq.badly_formed_tables(), [])
            if held:
                break
        self.assertNotEqual(held, [], "no table held room when the break key came")


if __name__ == "__main__":
    terminal.run_tests()
