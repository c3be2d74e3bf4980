"""A seeded corpus for vq: titles and word lists that look like the real thing.

The vocabulary is a Zipf-ranked list: a few dozen English function words at
the top (they are most of any title and never in a word list), then English-
shaped content words built from syllables, and a share of Korean words in
EUC-KR (two bytes a syllable).  Titles are 40 to 300 bytes of words drawn by
rank with Zipf weights, joined with blanks and the punctuation titles carry
(hyphens, colons, commas, parentheses, a final full stop); about one in
thirty is mostly Korean.  Word lists are drawn from the same vocabulary below
the function words, by the same weights, so that listed words occur often
enough to co-occur; some begin with a blank, which makes them match only at
the start of a word.

A listed word's sum of squared counts must stay below 100,000 even at
400,000 titles, or vq stops with its numeric-overflow dialogue: words shorter
than five bytes and the most frequent ranks are therefore left out of the
lists.

    python3 corpus.py DIRECTORY TITLES WORDS [SEED]
writes DIRECTORY/text.txt and DIRECTORY/words.txt.
"""

import bisect
import itertools
import os
import random
import sys

VOCABULARY_SIZE = 30000
ZIPF_EXPONENT = 1.0
KOREAN_SHARE = 0.04
FIRST_LISTED_RANK = 60
SHORTEST_LISTED = 5

FUNCTION_WORDS = (
    "the of and in a for on with to by from an its at as their between using based "
    "during under after into two new its via toward among versus through over within "
    "study analysis effect effects role use"
).split()

ONSETS = ("b c d f g h k l m n p r s t v w b c d l m n p r s t bl br ch cl cr dr fl fr gr "
          "ph pl pr sc sh sp st th tr").split()
VOWELS = "a e i o u a e i o a e i o y ea io ou".split()
CODAS = ("", "", "", "", "n", "r", "s", "t", "l", "m", "nd", "nt", "st", "ct", "ng")
SUFFIXES = ("", "", "", "", "", "", "ation", "ic", "al", "ity", "ism", "ogy", "ase", "ine",
            "ment", "ing", "ed", "ous", "ive", "er", "s", "s", "s")


def english_word(rng):
    syllables = rng.choice((1, 1, 2, 2, 2, 3))
    word = "".join(rng.choice(ONSETS) + rng.choice(VOWELS) + rng.choice(CODAS)
                   for _ in range(syllables))
    return word + rng.choice(SUFFIXES)


def korean_word(rng):
    # Hangul syllables of KS X 1001: lead byte 0xB0-0xC8, trail 0xA1-0xFE.
    syllables = rng.choice((2, 2, 3, 3, 4))
    return b"".join(bytes((rng.randint(0xB0, 0xC8), rng.randint(0xA1, 0xFE)))
                    for _ in range(syllables))


def vocabulary(rng):
    """(bytes, is_korean) by rank, most frequent first."""
    words, seen = [], set()
    for w in FUNCTION_WORDS:
        if w.encode() not in seen:
            seen.add(w.encode())
            words.append((w.encode(), False))
    while len(words) < VOCABULARY_SIZE:
        korean = rng.random() < KOREAN_SHARE
        w = korean_word(rng) if korean else english_word(rng).encode()
        if w not in seen:
            seen.add(w)
            words.append((w, korean))
    return words


def zipf_cumulative(n, exponent):
    return list(itertools.accumulate(1.0 / (rank ** exponent) for rank in range(1, n + 1)))


class Corpus:
    def __init__(self, seed):
        self.seed = seed
        rng = random.Random(seed)
        self.words = vocabulary(rng)
        self.cumulative = zipf_cumulative(len(self.words), ZIPF_EXPONENT)
        korean = [w for w, k in self.words if k]
        self.korean = korean
        self.korean_cumulative = zipf_cumulative(len(korean), ZIPF_EXPONENT)

    def draw(self, rng, k):
        total = self.cumulative[-1]
        return [self.words[bisect.bisect_left(self.cumulative, rng.random() * total)][0]
                for _ in range(k)]

    def draw_korean(self, rng, k):
        total = self.korean_cumulative[-1]
        return [self.korean[bisect.bisect_left(self.korean_cumulative, rng.random() * total)]
                for _ in range(k)]

    def title(self, rng):
        length = min(300, max(40, int(rng.lognormvariate(4.7, 0.45))))
        korean_title = rng.random() < 1 / 30
        out = bytearray()
        while len(out) < length:
            batch = self.draw_korean(rng, 8) if korean_title and rng.random() < 0.8 else self.draw(rng, 8)
            for word in batch:
                if out:
                    r = rng.random()
                    if r < 0.03:
                        out += b": "
                    elif r < 0.06:
                        out += b", "
                    elif r < 0.08:
                        out += b"-"
                    else:
                        out += b" "
                if rng.random() < 0.02 and len(word) > 3:
                    out += b"(" + word + b")"
                elif rng.random() < 0.01 and len(word) > 4:
                    out += word + b"'s"
                else:
                    out += word
                if len(out) >= length:
                    break
        del out[300:]
        while out and out[-1:] in (b" ", b",", b":", b"-", b"("):
            del out[-1:]
        if out[:1].isalpha():
            out[:1] = out[:1].upper()
        if rng.random() < 0.5 and len(out) < 300:
            out += b"."
        return bytes(out)

    def titles(self, count):
        rng = random.Random(self.seed * 7919 + 1)
        for _ in range(count):
            yield self.title(rng)

    def word_list(self, count):
        """count distinct listed words; the first 100 of a longer list are the
        100-word list of the same seed."""
        rng = random.Random(self.seed * 104729 + 2)
        chosen, seen = [], set()
        total = self.cumulative[-1]
        while len(chosen) < count:
            rank = bisect.bisect_left(self.cumulative, rng.random() * total)
            word, korean = self.words[rank]
            if rank < FIRST_LISTED_RANK or word in seen or (not korean and len(word) < SHORTEST_LISTED):
                continue
            seen.add(word)
            chosen.append(b" " + word if not korean and rng.random() < 0.1 else word)
        return chosen


def write_corpus(directory, titles, words, seed=1):
    corpus = Corpus(seed)
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, "text.txt"), "wb") as out:
        for title in corpus.titles(titles):
            out.write(title + b"\r\n")
    with open(os.path.join(directory, "words.txt"), "wb") as out:
        for word in corpus.word_list(words):
            out.write(word + b"\r\n")


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.stderr.write(__doc__)
        sys.exit(2)
    write_corpus(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]),
                 int(sys.argv[4]) if len(sys.argv) > 4 else 1)
