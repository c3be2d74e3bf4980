#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/:
one file per tricky shape of input.  The whole-run target's cases are in the
format of tests/testing/job_case.h (word list, the separator line, text.txt;
an optional "!" options line first); each unit target's format is described
at the top of its fuzz/<target>.cpp.  Run it again after changing a seed
here; the files are committed.  Inputs that the fuzzing found a fault with
are kept in the same directories under names of their own, which this
script leaves alone."""

import os
import struct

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


def piece(data):
    """A length byte and the bytes."""
    assert len(data) < 256
    return bytes([len(data)]) + data


def word_counter_case(words, title, limit=0, four_letters=False):
    return bytes([limit, 1 if four_letters else 0, len(words)]) + b"".join(piece(w) for w in words) + title


WORD_COUNTER = {
    "cellcycle": word_counter_case([b"cell", b"cycle", b" cell"], b" cell cycle" + b" " * 989),
    "overlapping": word_counter_case([b"a", b"aa", b"aaa", b"aaaa"], b" aaaa "),
    "words-inside-words": word_counter_case([b"net", b"network", b"internet", b"two", b"et"],
                                            b" internet network networks net two nets"),
    "repeats-and-empty": word_counter_case([b"x", b"", b"x", b"xy", b""], b" xyx xy x"),
    "blanks-and-high-bytes": word_counter_case([b" \xb0\xa1", b"\xa1\xb0", b"\xff", b" ", b"  "],
                                               b" \xb0\xa1\xb0\xa1 \xff\xff  x"),
    "small-table-limit": word_counter_case([b"abcab", b"bcabc", b"cabca", b"ab", b"bc", b"ca"],
                                           b" abcabcabcabcab cabcab", limit=0x81),
    "four-letters": word_counter_case([b"\x01\x02", b"\x02\x01\x02", b"\x05"], b"\x01\x02\x01\x02\x05\x06",
                                      four_letters=True),
}

TITLE_NORMALISATION = {
    "punctuation": b"  Input-output analysis: a (short) study.  \n"
                   b"don't--stop\n...\nplain title\n \tafter a blank\n\\/?!+\"'\tend\t\n",
    "no-titles": b"",
    "already-normalised": b" cell cycle\n",
    "999-ends-in-full-stop": b"a" * 998 + b".",
    "999-ends-in-letter": b"a" * 998 + b"z" + b"\n" + b"b" * 999,
    "999-with-leading-blank": b" " + b"a" * 998,
    "korean": b"\xb0\xa1\xb0\xa2, \xb0\xa3 [x] <y> & z\n",
    "punctuation-only-long": b"-" * 999 + b"\n" + b"." * 500,
    "999-with-nul": b"a\x00" + b"b" * 996 + b"z",
}

# Fields of the number_text target's table, by position.
NUMBER_FIELDS = {"N1.0": 0, "N2.1": 1, "N5.0": 4, "N6.0": 5, "N10.6": 7, "N30.18": 11}


def number(field, value, width=10):
    """A double written into a field, its text also tried in a width."""
    return bytes([NUMBER_FIELDS[field]]) + struct.pack("<d", value) + struct.pack("<H", width)


def number_text(field, text, width=10):
    """Field text read as a number and written into a numeric field."""
    return bytes([0x50 | NUMBER_FIELDS[field]]) + piece(text) + struct.pack("<H", width)


NUMBER_TEXT = {
    "halves": number("N5.0", 2.5) + number("N5.0", -2.5) + number("N10.6", 0.1234565) + number("N1.0", 0.5, 0),
    "overflow": number("N5.0", 123456.0) + number("N10.6", 1000.0) + number("N5.0", -9999.0)
                + number("N5.0", -10000.0) + number("N6.0", 999999.0) + number("N6.0", 1000000.0),
    "small": number("N10.6", 0.0000005) + number("N10.6", -0.0000004) + number("N10.6", 0.0) + number("N2.1", 0.0),
    "widths": number("N10.6", 0.7071067811865475, 6) + number("N10.6", -1.0, 501) + number("N5.0", 7.0, 0),
    "field-text": number_text("N5.0", b" 12.5e1x") + number_text("N10.6", b"\t-0.5") + number_text("N5.0", b"-")
                  + number_text("N2.1", b"-") + number_text("N2.1", b"0")
                  + number_text("N6.0", b"1e999") + number_text("N30.18", b"123456789012345678901234"),
}

def text_import(layout, text, name=b"text.txt", widths=b""):
    """Layout 0 is the title table's, 1 the word table's, others up to four
    fields of the widths given."""
    return bytes([layout]) + widths + piece(name) + text


TEXT_IMPORT = {
    "crlf-and-lf": text_import(0, b"cell cycle\r\ncell growth\n\r\n\nlast"),
    "ctrl-z-and-nul": text_import(0, b"a\x1a\r\n\x1a\x00nothing\nabc\x00def\n\x1a"),
    "lone-cr": text_import(1, b"cell\rcycle\rgrowth\r" * 100),
    "line-2023-crlf": text_import(0, b"t" * 2023 + b"\r\n" + b"next\n"),
    "line-3000-lf": text_import(0, b"".join(bytes([65 + i % 26]) for i in range(3000)) + b"\n"),
    "word-1336-lf": text_import(1, b"w" * 305 + b"\n" + b"v" * 1336 + b"\n" + b"u" * 1337 + b"\n"),
    "small-fields": text_import(3, b"abcdefghij\tklm\r\nno\n" + b"z" * 1040 + b"\n", widths=b"\x02\x00\x05\x01"),
    "name-blanks-around": text_import(0, b"x\n", name=b"  my list.doc  "),
    "name-dot-after-directory": text_import(0, b"", name=b"dir/.x"),
    "name-dot-first": text_import(0, b"x\n", name=b".txt"),
    "name-dot-in-directory": text_import(0, b"x\n", name=b"a.b/c"),
    "high-bytes": text_import(1, b"\xb0\xa1" * 151 + b"\n\xff\x80\n"),
}

def dbf(fields, records, count=None, header_length=None, record_length=None):
    """A table file: fields as (name, type, width, decimals); records given
    without their deletion flag (a blank), or with it when they begin with
    '*' or ' '.  The header's numbers may be given wrong on purpose."""
    head_len = 32 * len(fields) + 33
    rec_len = 1 + sum(f[2] for f in fields)
    out = bytearray(head_len)
    out[0] = 3
    out[1:4] = bytes([126, 12, 12])
    struct.pack_into("<IHH", out, 4, len(records) if count is None else count,
                     head_len if header_length is None else header_length,
                     rec_len if record_length is None else record_length)
    out[31] = 1
    for i, (name, kind, width, decimals) in enumerate(fields):
        d = 32 + 32 * i
        out[d:d + len(name)] = name
        out[d + 11] = ord(kind)
        out[d + 16] = width & 0xFF
        out[d + 17] = (width >> 8) if kind == "C" else decimals
    out[head_len - 1] = 0x0D
    for record in records:
        if not record[:1] in (b"*", b" "):
            record = b" " + record
        out += record.ljust(rec_len, b" ")[:rec_len]
    return bytes(out)


WORDS = [(b"WORD", "C", 300, 0), (b"VARNAME", "C", 10, 0)]
NUMBERS = [(b"VAR1", "N", 5, 0), (b"VAR2", "N", 6, 0), (b"VAR3", "N", 10, 6)]

TABLE_OPEN = {
    "words": dbf(WORDS, [b"cell".ljust(300) + b"var1", b"cycle".ljust(300) + b"var2"]),
    "title": dbf([(b"VQ", "C", 999, 0), (b"VARNAME", "C", 10, 0), (b"ND", "N", 5, 0)], [b" cell cycle"]),
    "digits-in-character-fields": dbf(WORDS, [b"12".ljust(300) + b"3", b" 0.5 cell".ljust(300) + b"var2"]),
    "numbers": dbf(NUMBERS, [b"    1     2  0.707107", b"*   -3 1e999\t12.5", b"     -     +   .", b"", b"00000000000000000000x"]),
    "no-fields": dbf([], [b"", b"*"]),
    "no-records": dbf(NUMBERS, []),
    "count-past-the-end": dbf(NUMBERS, [b"    1"], count=3),
    "huge-count": dbf(NUMBERS, [b"    1"], count=0xFFFFFFFF),
    "header-length-short": dbf(NUMBERS, [b"    1"], header_length=20),
    "header-length-past-the-end": dbf(NUMBERS, [], header_length=4000),
    "header-length-cuts-a-descriptor": dbf(NUMBERS, [b"    1"], header_length=50),
    "record-length-wrong": dbf(NUMBERS, [b"    1"], record_length=3),
    "record-length-zero": dbf([], [b""], record_length=0),
    "no-terminator": dbf(NUMBERS, [b"    1"])[:128] + b"\x00" + dbf(NUMBERS, [b"    1"])[129:],
    "wide-character-field": dbf([(b"VQ", "C", 999, 0)], [b"x" * 999]),
    "odd-type": dbf([(b"D", "D", 8, 0), (b"L", "L", 1, 0)], [b"20261212T"]),
    "zero-width": dbf([(b"Z", "N", 0, 0), (b"A", "C", 1, 0)], [b"a"]),
    "decimals-above-width": dbf([(b"N", "N", 3, 200)], [b"1.5"]),
    "empty": b"",
    "header-only": dbf(NUMBERS, [])[:32],
}

def index(length_byte, count, seed, keys=()):
    count_byte = count if count < 64 else 255 if count == 300 else 223 + count // 3
    return bytes([length_byte, count_byte]) + struct.pack("<Q", seed) + b"".join(piece(k) for k in keys)


INDEX_FILE = {
    "net-Net-blanks-tab": index(0, 4, 1, [b"net", b"Net", b"  net", b"\tnet"]),
    "no-keys": index(0, 0, 1),
    "3-keys": index(0, 3, 5),
    "8-keys": index(0, 8, 7),
    "16-keys": index(0, 16, 9),
    "93-keys": index(0, 93, 11),
    "300-keys": index(0, 300, 31),
    "equal-keys": index(0, 5, 13, [b"x", b"x", b"x", b"y", b"x"]),
    "key-of-2-bytes": index(1, 93, 17),
    "key-of-330-bytes": index(254, 40, 19),
    "key-of-331-bytes": index(255, 3, 23),
    "high-bytes": index(0, 6, 29, [b"\xff", b"\x80", b"\x7f", b"\x00", b"\xb0\xa1", b""]),
}

def count_byte(c):
    if c < 4:
        return bytes([c])
    if c < 40:
        return bytes([200 + c])
    assert 100 <= c < 900
    return bytes([248 + c // 100 - 1, c % 100])


def counts(rows, shuffle=0):
    """A count matrix, title by title."""
    return (bytes([len(rows[0]) - 1, len(rows)]) + b"".join(count_byte(c) for row in rows for c in row)
            + bytes([shuffle]))


COSINE = {
    "cellcycle": counts([[1, 1], [1, 0]]),
    # co 1, sums of squares 32 and 512: the cosine is 1/128 exactly, which
    # co / (sqrt(32) x sqrt(512)) misses by a unit in the last place.
    "one-over-128": counts([[1, 1], [5, 0], [2, 0], [1, 0], [1, 0], [0, 22], [0, 5], [0, 1], [0, 1]]),
    "one-word": counts([[3]]),
    "no-titles": counts([[0, 0, 0]])[:1] + bytes([0, 0]),
    "a-word-in-no-title": counts([[1, 1, 0], [2, 1, 0]], shuffle=7),
    "same-counts": counts([[2, 2], [1, 1], [3, 3]]),
    "three-words-one-pair": counts([[1, 1, 0], [0, 0, 1]]),
    "sum-of-squares-overflows": counts([[317, 1], [0, 1]]),
    "sum-99999-stays": counts([[316, 0], [11, 1], [4, 0], [2, 0], [1, 0], [1, 0]]),
    "co-occurrence-overflows": counts([[899, 899, 1], [899, 899, 1]]),
    "six-words": counts([[1, 2, 3, 0, 1, 39], [3, 0, 1, 1, 2, 7], [0, 0, 0, 0, 0, 1], [2, 2, 2, 2, 2, 2]], shuffle=5),
}

def labels(words, titles=1, beyond=0, cells=b""):
    """words: (word, column name, how varname holds it); then the cells."""
    head = bytes([len(words) - 1, beyond, titles])
    body = b"".join(piece(w) + piece(c) + bytes([how]) for w, c, how in words)
    return head + body + cells


# Every byte next to a boundary of the label rule: the first byte's range
# (65 to 127) and the ASCII letters of either case.
LABELS = {
    "cellcycle": labels([(b"cell", b"var1", 0), (b"cycle", b"var2", 1)], titles=2,
                        cells=bytes([1, 1, 1, 0]) + bytes([255, 0, 1, 180, 1, 180, 255, 0])),
    "at-sign-and-capitals": labels([(b"@RISK", b"var1", 0), (b"ARISK@[`{Z", b"var2", 0), (b"Zebra", b"var3", 1),
                                    (b"[X]", b"var4", 2), (b"`tick", b"var5", 3), (b"alpha", b"var6", 0)]),
    "lower-boundaries": labels([(b"zulu", b"var1", 0), (b"{brace}", b"var2", 0), (b"\x7fDEL", b"var3", 0),
                                (b"\x80High", b"var4", 0), (b"\xffEnd", b"var5", 0), (b"?Q", b"var6", 0)], beyond=2),
    "blanks-digits-quotes": labels([(b" lead", b"var1", 0), (b"3D", b"var2", 0), (b"say \"hi\"\tnow", b"var3", 0),
                                    (b"mRNA   ", b"var4", 0), (b"DNA", b"var5", 0), (b"x", b"var6", 0)]),
    "korean-and-long": labels([(b"\xb0\xa1\xb0\xa2", b"var1", 0), (b"W" * 255, b"var2", 0),
                               (b"_abc", b"var3", 0)]),
    "odd-column-names": labels([(b"net", b"A\xe4 b", 3), (b"Net", b"a\xe4_b", 1), (b"\x00x", b"\rcr", 2),
                                (b"word", b"0123456789ABC", 0)], titles=4),
    "no-titles": labels([(b"cell", b"var1", 0)], titles=0),
}

CORPORA = {
    "whole_run": SEEDS,
    "word_counter": WORD_COUNTER,
    "title_normalisation": TITLE_NORMALISATION,
    "number_text": NUMBER_TEXT,
    "text_import": TEXT_IMPORT,
    "table_open": TABLE_OPEN,
    "index_file": INDEX_FILE,
    "cosine": COSINE,
    "labels": LABELS,
}


def main():
    for target, seeds in CORPORA.items():
        corpus = os.path.join(HERE, "corpus", target)
        os.makedirs(corpus, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(corpus, name), "wb") as file:
                file.write(data)


if __name__ == "__main__":
    main()
