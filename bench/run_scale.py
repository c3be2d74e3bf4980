"""The whole job at scale: vq end to end in a pseudo-terminal, from 1,000 to
400,000 titles, against the I/O floor and a numpy/scipy peer.

    /usr/bin/python3 bench/run_scale.py [--titles 1000,10000] [--words 100,1024]
                                        [--scratch DIR] [--vq BINARY] [--keep] [--runs 3]

Builds vq in Release (build-rel/ at the top of the tree) unless --vq names a
binary, makes each corpus with bench/corpus.py (seed 1, cached in the scratch
directory), and for every case runs vq --runs times, each in a fresh
directory: a key at the banner, Enter at the word-list prompt, then it waits
for the exit.  It records

  wall      the best of the runs' seconds from the Enter to the exit (the
            dialogue is not timed); the stages are those of that run
  write     the best of three times to write the same bytes into one file of
            the same file system in 1 MiB blocks; ratio is wall / write, the
            yardstick: best of three on both sides, so that a shared
            machine's noise counts against neither
  stages    each stage's seconds, as vq writes them to VQ_STAGE_TIMES
  rss       the peak resident memory of vq (getrusage of the child)
  bytes     the sizes of the files the run leaves, inputs excluded, plus the
            scratch tables it erases on the way (write() bytes also shown)
  floor     the older yardstick, kept beside it: the median of three writes
            of those bytes in 8 MiB blocks (no fsync; neither does vq)
  peer      numpy/scipy: the sparse product X^T X of the same counts (read
            from matrix.dbf) and the cosine normalisation, best of three

Before each vq run and each write the page cache is flushed with sync, so
that neither pays for the other's dirty pages.  The figures go to stdout as
a Markdown table and, in full, to SCRATCH/results.json.
"""

import argparse
import json
import os
import platform
import resource
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, HERE)

import corpus  # noqa: E402
import terminal  # noqa: E402

PROMPT = "     Name of file with words (default is words.txt)  ? "
FIRST_MEAN = "The mean of the cosine of the lower triangle is  :  "
SECOND_MEAN = "but when the zeros are not included (cosine > 0) :  "
INPUTS = ("text.txt", "words.txt")
STAGES = ("word_table", "title_tables", "leest", "occurrence_matrix", "cooccurrence", "cosine",
          "dl_file", "pajek_file")
CASE_LIMIT = 3600.0


def build_vq():
    build = os.path.join(ROOT, "build-rel")
    subprocess.run(["cmake", "-S", ROOT, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "--target", "vq"], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(build, "vq")


def own_io():
    """This process's I/O counters, which take in those of reaped children."""
    with open("/proc/self/io") as io:
        return {k: int(v) for k, v in (line.split(":") for line in io)}


def run_vq(binary, directory, stage_file, wrap=()):
    """Runs vq in directory; returns (wall seconds, peak RSS bytes, exit code,
    the two mean lines, write() bytes)."""
    io_before = own_io()
    term = terminal.Terminal(list(wrap) + [binary], cwd=directory, env={"VQ_STAGE_TIMES": stage_file})
    try:
        term.wait_row(22, "Press any key to continue ...")
        term.send(" ")
        term.wait_row(7, PROMPT.rstrip())
        start = time.monotonic()
        term.send(terminal.KEYS["ENTER"])
        pid = term.process.pid
        while True:
            done, status, usage = os.wait4(pid, os.WNOHANG)
            if done:
                wall = time.monotonic() - start
                break
            if time.monotonic() - start > CASE_LIMIT:
                raise RuntimeError("vq did not end within %d s; the screen:\n%s" % (CASE_LIMIT, term.dump()))
            term._read(0.02)
        term.process.returncode = os.waitstatus_to_exitcode(status)
        while term._read(0.05):
            pass
        screen = term.last_screen()
        means = [row[10:].rstrip() for row in screen[10:12]]
        if not means[0].startswith(FIRST_MEAN) or not means[1].startswith(SECOND_MEAN):
            raise RuntimeError("vq ended without its closing display; the screen:\n%s" % term.dump())
    finally:
        term.close()
    written = own_io()["wchar"] - io_before["wchar"]
    return wall, usage.ru_maxrss * 1024, term.process.returncode, means, written


def write_times(directory, size, block_size):
    """Three times to write size bytes into one new file in blocks of
    block_size, sorted."""
    block = b" " * block_size
    path = os.path.join(directory, "floor.bin")
    times = []
    for _ in range(3):
        subprocess.run(["sync"], check=True)
        start = time.monotonic()
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        left = size
        while left > 0:
            left -= os.write(fd, block[:min(len(block), left)])
        os.close(fd)
        times.append(time.monotonic() - start)
        os.remove(path)
    return sorted(times)


def read_counts(matrix_path):
    """matrix.dbf's counts as a sparse titles × words matrix."""
    import numpy as np
    import scipy.sparse as sp

    with open(matrix_path, "rb") as f:
        head = f.read(32)
        count = int.from_bytes(head[4:8], "little")
        header_length = int.from_bytes(head[8:10], "little")
        record_length = int.from_bytes(head[10:12], "little")
        words = (header_length - 33) // 32
        f.seek(header_length)
        data = np.frombuffer(f.read(count * record_length), dtype=np.uint8)
    cells = data.reshape(count, record_length)[:, 1:].reshape(count, words, 5)
    digits = np.where(cells == 32, 0, cells.astype(np.int32) - 48)
    counts = np.zeros((count, words), dtype=np.int32)
    for k in range(5):
        counts = counts * 10 + digits[:, :, k]
    return sp.csr_matrix(counts)


def peer(matrix_path):
    """Seconds (best of three) for X^T X and the cosines, and the two means."""
    import numpy as np

    x = read_counts(matrix_path).astype(np.float64)
    best = None
    for _ in range(3):
        start = time.monotonic()
        co = (x.T @ x).toarray()
        s = np.diag(co).copy()
        norm = np.sqrt(np.outer(s, s))
        with np.errstate(divide="ignore", invalid="ignore"):
            cos = np.where(norm > 0, co / norm, 0.0)
        np.fill_diagonal(cos, 0.0)
        n = cos.shape[0]
        mean = cos.sum() / (n * (n - 1)) if n > 1 else 0.0
        positive = cos[cos > 0]
        mean2 = positive.mean() if positive.size else 0.0
        elapsed = time.monotonic() - start
        best = elapsed if best is None else min(best, elapsed)
    return best, mean, mean2, x.nnz


def read_stages(path):
    stages = {}
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                name, seconds = line.split()
                stages[name] = stages.get(name, 0.0) + float(seconds)
    return stages


def machine():
    with open("/proc/meminfo") as f:
        memory = int(f.readline().split()[1]) * 1024
    model = ""
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    fs = subprocess.run(["df", "-T", "."], capture_output=True, text=True).stdout.splitlines()[-1].split()[1]
    return {"cores": os.cpu_count(), "memory_gib": round(memory / 2**30, 1), "cpu": model,
            "kernel": platform.release(), "filesystem": fs}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--titles", default="1000,10000,100000,200000,400000")
    parser.add_argument("--words", default="100,1024")
    parser.add_argument("--scratch", default="/tmp/vq-scale")
    parser.add_argument("--vq", help="a vq binary to run instead of building one")
    parser.add_argument("--keep", action="store_true", help="keep each case's directory")
    parser.add_argument("--runs", type=int, default=3, help="runs of vq per case; the best counts")
    parser.add_argument("--no-peer", action="store_true")
    parser.add_argument("--wrap", default="", help="a command vq runs under, e.g. 'perf record -g -o F --'")
    args = parser.parse_args()

    binary = os.path.abspath(args.vq) if args.vq else build_vq()
    os.makedirs(args.scratch, exist_ok=True)
    os.chdir(args.scratch)
    results = {"machine": machine(), "vq": binary, "cases": []}
    print("machine: %(cores)d cores, %(memory_gib)s GiB, %(cpu)s, %(filesystem)s" % results["machine"])
    print()
    header = ("| titles | words | wall s | write s | ratio | floor s | floor ratio | rss MiB | MB out | "
              + " | ".join(STAGES) + " | peer s | cosine/peer |")
    print(header)
    print("|" + "---|" * (header.count("|") - 1))
    for titles in [int(t) for t in args.titles.split(",")]:
        for words in [int(w) for w in args.words.split(",")]:
            source = os.path.join(args.scratch, "corpus-%d-%d" % (titles, words))
            if not os.path.exists(os.path.join(source, "words.txt")):
                corpus.write_corpus(source, titles, words, seed=1)
            run = os.path.join(args.scratch, "run-%d-%d" % (titles, words))
            stage_file = os.path.join(args.scratch, "stages-%d-%d.txt" % (titles, words))
            walls = []
            best = None
            for _ in range(max(1, args.runs)):
                shutil.rmtree(run, ignore_errors=True)
                os.makedirs(run)
                for name in INPUTS:
                    shutil.copy(os.path.join(source, name), run)
                if os.path.exists(stage_file):
                    os.remove(stage_file)
                subprocess.run(["sync"], check=True)
                wall, rss, code, means, written = run_vq(binary, run, stage_file, args.wrap.split())
                walls.append(wall)
                if best is None or wall < best[0]:
                    best = (wall, rss, code, means, written, read_stages(stage_file))
            wall, rss, code, means, written, stages = best
            out = sum(os.path.getsize(os.path.join(run, f)) for f in os.listdir(run) if f not in INPUTS)
            # The erased scratch tables: wftemp1 (two fields) and temp (one
            # row per word column, written twice over).
            out += 2 * (32 + 4 * 32 + 1 + 19 * max(words, 4))
            writes = write_times(args.scratch, out, 1 << 20)
            floor = write_times(args.scratch, out, 8 << 20)[1]
            case = {"titles": titles, "words": words, "wall": wall, "walls": walls, "write": writes[0],
                    "writes": writes, "ratio": wall / writes[0], "floor": floor, "floor_ratio": wall / floor,
                    "rss": rss, "bytes": out, "write_bytes": written, "exit": code, "means": means,
                    "stages": stages}
            if not args.no_peer:
                seconds, mean, mean2, nnz = peer(os.path.join(run, "matrix.dbf"))
                case.update(peer=seconds, peer_means=[mean, mean2], nonzero=nnz)
            results["cases"].append(case)
            print("| %d | %d | %.2f | %.2f | %.2f | %.2f | %.2f | %.0f | %.0f | %s | %s | %s |" % (
                titles, words, wall, writes[0], wall / writes[0], floor, wall / floor, rss / 2**20, out / 1e6,
                " | ".join("%.2f" % stages.get(s, 0.0) for s in STAGES),
                "%.3f" % case["peer"] if "peer" in case else "-",
                "%.2f" % (stages.get("cosine", 0.0) / case["peer"]) if case.get("peer") else "-"), flush=True)
            if not args.keep:
                shutil.rmtree(run, ignore_errors=True)
            with open(os.path.join(args.scratch, "results.json"), "w") as f:
                json.dump(results, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
