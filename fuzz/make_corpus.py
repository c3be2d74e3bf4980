#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz target into fuzz/corpus/: one file per
tricky shape of input, in the case format of tests/testing/job_case.h (word
list, the separator line, text.txt; an optional "!" options line first).
Run it again after changing a seed here; the files are committed."""

import os

SEP = b"\n--- text.txt ---\n"
HERE = os.path.dirname(os.path.abspath(__file__))


def case(words, text, options=None):
    head = b"!" + options.encode() + b"\n" if options else b""
    return head + words + SEP + text


def words_and_titles(count):
    words = [b"w%d" % i for i in range(count)]
    titles = [b" ".join(words[i:i + 7]) for i in range(0, count, 5)]
    return b"\n".join(words) + b"\n", b"\n".join(titles) + b"\n"


CELLCYCLE = case(b"cell\ncycle\n", b"cell cycle\ncell growth\n")
MANY_WORDS, MANY_TITLES = words_and_titles(1100)

SEEDS = {
    "cellcycle": CELLCYCLE,
    "same-bytes-both-files": b"cell cycle\ncell\ncycle growth\n",
    "empty": b"",
    "both-empty": SEP,
    "no-words": case(b"", b"cell cycle\ncell growth\n"),
    "no-titles": case(b"cell\ncycle\n", b""),
    "only-line-ends": case(b"\n\r\n\n", b"\r\n\n\n"),
    "nul": case(b"net\x00work\n\x00\nab\x00c\n", b"a net\x00 title\n\x00starts with nul\nnet ab work\n"),
    "lone-cr": case(b"cell\rcycle\rgrowth\r", b"cell cycle\rcell growth\rgrowth\r"),
    "ctrl-z": case(b"cell\x1a\ncycle\n\x1a", b"cell cycle\x1a\r\ncell\r\n\x1a"),
    "high-bytes": case(b"\xff\xfe\n\xb0\xa1\xb0\xa2\n\x80\n", b"\xff\xfe \xb0\xa1\xb0\xa2\n\xff\n\x80\x80\x80\n"),
    "tabs": case(b"\tnet\nnet\n \tnet\nnet\tx\n", b"\tleading tab\n \tnet net\nnet\tnet\nnet\t\n"),
    "crlf": case(b"cell\r\ncycle\r\n", b"cell cycle\r\ncell growth\r\n"),
    "repeats": case(b"net\n\nNet\nnet\n  net\nnet  \n\tnet\nNet\n", b"net Net  net\nnetwork internet\n"),
    "long-lines": case(b"w" * 1400 + b"\nshort\n" + b"x" * 305 + b"\n",
                       b"a" * 3000 + b"\n" + b"short title\n" + b"b " * 1200 + b"\r\n"),
    "title-999": case(b"a\nz\n.\n", b"a" * 998 + b"z\n" + b"a" * 998 + b".\n" + b" " + b"a" * 998 + b"\n"),
    "overflowing-sums": case(b"a\naa\naaa\n", (b"a" * 999 + b"\n") * 3),
    "ampersand": case(b"&wordv\n&v1\nR&D\n& \n&\n", b"R&D &wordv &v1 & x\n&&&\n"),
    "more-than-1024-words": case(MANY_WORDS, MANY_TITLES),
    "break-early": b"!break=30\n" + CELLCYCLE,
    "break-late": b"!break=400\n" + case(b"cell\ncycle\ngrowth\n", b"cell cycle\ncell growth\ngrowth cycle\n"),
    "abort-on-overflow": case(b"a\n", b"a" * 999 + b"\n", options="abort=1"),
    "punctuation-words": case(b"-\n,\nx-y\n(a)\n\"q\"\n+\n", b"x-y (a) \"q\" + - ,\n...\n"),
}


def main():
    corpus = os.path.join(HERE, "corpus")
    os.makedirs(corpus, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(corpus, name), "wb") as file:
            file.write(data)


if __name__ == "__main__":
    main()
