"""The console probe (tests/console_probe.cpp) in a terminal of its own, in
a scratch directory: a job made of the steps given, whose record file says
what the console handed back."""

import os
import shutil
import tempfile

import terminal


class Probe(terminal.Terminal):
    def __init__(self, *steps, **options):
        if not terminal.PROBE:
            raise AssertionError("no console probe given (second argument or VQ_CONSOLE_PROBE)")
        self.directory = tempfile.mkdtemp(prefix="vq-console-")
        self._record = os.path.join(self.directory, "record.txt")
        super().__init__([terminal.PROBE, self._record, *steps], cwd=self.directory, **options)

    def record(self):
        """The record's lines so far."""
        try:
            with open(self._record, encoding="latin-1") as file:
                return file.read().splitlines()
        except FileNotFoundError:
            return []

    def answers(self):
        """The accepted answers, as bytes."""
        return [bytes.fromhex(line[len("answer:"):]) for line in self.record()
                if line.startswith("answer:")]

    def go(self):
        """Lets a "spin" step end."""
        open(os.path.join(self.directory, "go"), "w").close()

    def close(self):
        super().close()
        shutil.rmtree(self.directory, ignore_errors=True)
