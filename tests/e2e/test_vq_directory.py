"""What vq does to its working directory before the job starts: --help and
--version answer without a terminal and touch nothing (and fail when their
answer cannot be written), and a terminal it cannot draw on, or a second run
in a directory that a run is using, leaves at once and touches nothing."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import terminal
from vq_run import FIRST_MEAN, FIXTURES, SECOND_MEAN, Vq, expected_file, fixture_listing


def snapshot(directory):
    """Every file of the directory with its bytes and its modification time."""
    files = {}
    for name in sorted(os.listdir(directory)):
        path = os.path.join(directory, name)
        with open(path, "rb") as file:
            files[name] = (file.read(), os.stat(path).st_mtime_ns)
    return files


class OwnOptions(unittest.TestCase):
    def test_help_and_version_without_a_terminal_leave_an_empty_directory_empty(self):
        directory = tempfile.mkdtemp(prefix="vq-options-")
        try:
            cases = [
                (["--help"], rb"Usage: vq \[--help \| --version\]\n\n(.*\n)*  2  Abort in the error dialogue.*\n"),
                (["--version"], rb"vq [0-9]+\.[0-9]+\.[0-9]+\n"),
                (["words.txt", "--version", "--help"], rb"vq [0-9]+\.[0-9]+\.[0-9]+\n"),
            ]
            for arguments, expected in cases:
                with self.subTest(arguments):
                    done = subprocess.run([terminal.VQ] + arguments, cwd=directory, stdin=subprocess.DEVNULL,
                                          capture_output=True, timeout=terminal.TIMEOUT)
                    self.assertEqual(done.returncode, 0)
                    self.assertIsNotNone(re.fullmatch(expected, done.stdout), done.stdout)
                    self.assertEqual(done.stderr, b"")
                    self.assertEqual(os.listdir(directory), [])
        finally:
            shutil.rmtree(directory)

    def test_help_and_version_that_cannot_be_written_are_an_error(self):
        directory = tempfile.mkdtemp(prefix="vq-options-")
        try:
            for option in ("--help", "--version"):
                with self.subTest(option), open("/dev/full", "wb") as full:
                    done = subprocess.run([terminal.VQ, option], cwd=directory, stdin=subprocess.DEVNULL,
                                          stdout=full, stderr=subprocess.PIPE, timeout=terminal.TIMEOUT)
                    self.assertEqual(done.returncode, 1)
                    self.assertEqual(done.stderr, b"vq: write error: No space left on device\n")
                    self.assertEqual(os.listdir(directory), [])
        finally:
            shutil.rmtree(directory)


class RefusedTerminal(unittest.TestCase):
    def test_a_terminal_vq_cannot_draw_on_is_refused_before_the_directory_is_touched(self):
        cases = [
            ("dumb", b"vq: the terminal type 'dumb' cannot place the cursor; "
                     b"run vq in a full-screen terminal such as xterm\n"),
            ("no-such-terminal", b"vq: unknown terminal type 'no-such-terminal' (set TERM)\n"),
        ]
        # A scratch file of an earlier run, which the job would erase first.
        leftover = {"wftemp1.dbf": b"left by an earlier run"}
        source = os.path.join(FIXTURES, "cellcycle", "input")
        expected = dict(leftover)
        for name in os.listdir(source):
            with open(os.path.join(source, name), "rb") as file:
                expected[name] = file.read()
        for term, message in cases:
            with self.subTest(term), tempfile.TemporaryFile() as errors, \
                    Vq(fixture="cellcycle", files=leftover, term=term, stderr=errors) as run:
                self.assertEqual(run.wait_exit(), 1)
                self.assertEqual(bytes(run.output), b"")
                errors.seek(0)
                self.assertEqual(errors.read(), message)
                self.assertEqual({name: run.read(name) for name in run.files()}, expected)


class SecondRun(unittest.TestCase):
    def test_a_second_run_is_refused_and_the_first_ends_as_if_alone(self):
        with Vq(fixture="cellcycle") as first:
            # The first run has made its first tables and waits at the banner.
            first.wait_row(22, "Press any key to continue ...")
            before = snapshot(first.directory)
            self.assertIn("words.dbf", before)
            with terminal.Terminal([terminal.VQ], cwd=first.directory) as second:
                self.assertEqual(second.wait_exit(), 1)
                self.assertEqual(bytes(second.output).strip(), b"vq: another run is using this directory")
            # The program's own options still answer there.
            done = subprocess.run([terminal.VQ, "--version"], cwd=first.directory, capture_output=True,
                                  timeout=terminal.TIMEOUT)
            self.assertEqual(done.returncode, 0)
            self.assertEqual(snapshot(first.directory), before)

            first.answer("")
            self.assertEqual(first.wait_for_means(), (FIRST_MEAN + "0.707", SECOND_MEAN + "0.707"))
            self.assertEqual(first.exit_code, 0)
            self.assertEqual(first.files(), fixture_listing("cellcycle"))
            for name in first.files():
                self.assertEqual(first.read(name), expected_file("cellcycle", name), name)

            # Once the first has ended, the directory is free again.
            with terminal.Terminal([terminal.VQ], cwd=first.directory) as third:
                third.wait_row(22, "Press any key to continue ...")


if __name__ == "__main__":
    terminal.run_tests()
