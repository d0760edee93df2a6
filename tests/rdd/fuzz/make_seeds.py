"""Writes the seed corpora of the index and memo fuzz targets, byte by
byte (never with the engine): corpus/ntx/* are index files over the fixed
table of ntx_fuzz.cpp, corpus/memo/* inputs of memo_fuzz.cpp.

    /usr/bin/python3 tests/rdd/fuzz/make_seeds.py

The files are checked in; run this again only to change them.
"""
import pathlib
import struct

HERE = pathlib.Path(__file__).resolve().parent
BLOCK = 1024

# The fixed table of ntx_fuzz.cpp: CODE C10, NUM N6.2, DAY D8, FLAG L1.
RECORDS = [
    ("0111", "  1.50", "20240115", "T"), ("12", "-12.25", "19991231", "F"), ("123", "  0.00", "        ", "T"),
    ("", "999.99", "20000229", "F"), ("99", "  7.00", "20240101", "T"), ("0111", " -0.50", "18991231", "F"),
    ("5", " 12.50", "21001231", "T"), ("55", "  3.33", "19700101", "?"), ("a b", "      ", "20240115", " "),
    ("zz", "100.00", "20241231", "T"), ("0", "-99.99", "19000101", "F"), ("12", " 12.50", "20240115", "T"),
]


def max_items(key_size):
    m = 1022 // (key_size + 10) - 1
    return m - 1 if m > 2 and m % 2 else m


def numeric_key(text):
    """A stored numeric field as key bytes: blanks and the minus sign become
    0; a negative number's digits d become 0x5C - d."""
    negative = "-" in text
    out = text.replace(" ", "0").replace("-", "0")
    if negative:
        out = "".join(chr(0x5C - ord(c)) if c.isdigit() else c for c in out)
    return out


def header(key_size, expression, root, max_items_, free=0, unique=False, descending=False, decimals=0):
    h = bytearray(BLOCK)
    struct.pack_into("<HHIIHHHHH", h, 0, 6, 1, root, free, key_size + 8, key_size, decimals, max_items_,
                     max_items_ // 2)
    h[22:22 + len(expression)] = expression.encode("ascii")
    h[278] = 1 if unique else 0
    h[280] = 1 if descending else 0
    return h


def page(items, key_size, max_items_, rightmost=0):
    """items: (child, record number, key bytes) in key order."""
    p = bytearray(BLOCK)
    struct.pack_into("<H", p, 0, len(items))
    first = 2 * max_items_ + 4
    for i in range(max_items_ + 1):
        struct.pack_into("<H", p, 2 + 2 * i, first + i * (key_size + 8))
    for i, (child, recno, key) in enumerate(items + [(rightmost, 0, b"")]):
        at = first + i * (key_size + 8)
        struct.pack_into("<II", p, at, child, recno)
        p[at + 8:at + 8 + len(key)] = key[:key_size]
    return p


def sorted_keys(key_of, key_size, descending=False):
    keys = [(key_of(r).encode("latin-1").ljust(key_size)[:key_size], n + 1) for n, r in enumerate(RECORDS)]
    keys.sort(key=lambda k: (k[0], k[1]))
    if descending:
        keys.sort(key=lambda k: k[0], reverse=True)
    return [(0, recno, key) for key, recno in keys]


def one_page(expression, key_of, key_size, **kw):
    m = max_items(key_size)
    items = sorted_keys(key_of, key_size, kw.get("descending", False))
    return header(key_size, expression, BLOCK, m, **kw) + page(items, key_size, m)


def two_levels():
    """CODE with four keys a page at most: a root over three leaves."""
    k, m = 10, 4
    items = sorted_keys(lambda r: r[0], k)
    leaves = [items[0:4], items[5:8], items[9:12]]
    root = [(BLOCK * 2, items[4][1], items[4][2]), (BLOCK * 3, items[8][1], items[8][2])]
    return (header(k, "CODE", BLOCK, m) + page(root, k, m, rightmost=BLOCK * 4)
            + b"".join(page(leaf, k, m) for leaf in leaves))


def with_free_page():
    """CODE+STR(RECNO(),6), one page, and a page on the free list."""
    k = 16
    m = max_items(k)
    items = sorted_keys(lambda r: r[0].ljust(10) + str(RECORDS.index(r) + 1).rjust(6), k)
    free = page([], k, m)
    return header(k, "CODE+STR(RECNO(),6)", BLOCK, m, free=BLOCK * 2) + page(items, k, m) + free


def empty_order():
    return header(10, "CODE", BLOCK, max_items(10)) + page([], 10, max_items(10))


NTX_SEEDS = {
    "code_two_levels.ntx": two_levels(),
    "code_one_page.ntx": one_page("CODE", lambda r: r[0], 10),
    "num.ntx": one_page("NUM", lambda r: numeric_key(r[1]), 6, decimals=2),
    "day_descending.ntx": one_page("DAY", lambda r: r[2], 8, descending=True),
    "flag_unique.ntx": one_page("FLAG", lambda r: "T" if r[3] == "T" else "F", 1, unique=True),
    "code_recno_free_page.ntx": with_free_page(),
    "empty.ntx": empty_order(),
}


def memo_input(version_index, records, text_length, references, dbt):
    head = bytes([(version_index << 6) | (records - 1)]) + struct.pack("<H", text_length)
    return head + b"".join(r.ljust(10)[:10] for r in references) + dbt


def dbt(*texts):
    """A memo file: block 0 with the next free block, then each text in
    blocks of 512 bytes, ended by two 0x1A bytes."""
    blocks = []
    for t in texts:
        data = t + b"\x1a\x1a"
        blocks.append(data.ljust((len(data) + 511) // 512 * 512, b"\0"))
    next_free = 1 + sum(len(b) // 512 for b in blocks)
    return struct.pack("<I", next_free).ljust(512, b"\0") + b"".join(blocks)


MEMO_SEEDS = {
    "two_texts": memo_input(0, 2, 40, [b"         1", b"         2"], dbt(b"first", b"second")),
    "long_text": memo_input(0, 1, 700, [b"         1"], dbt(b"x" * 600)),
    "blank_and_zero_padded": memo_input(1, 3, 5, [b"          ", b"0000000001", b"         9"], dbt(b"only")),
    "version_30": memo_input(3, 2, 1, [b"         1", b"          "], dbt(b"thirty")),
    "version_f5_empty_file": memo_input(2, 1, 0, [b"         1"], b""),
}


def main():
    for folder, seeds in (("ntx", NTX_SEEDS), ("memo", MEMO_SEEDS)):
        target = HERE / "corpus" / folder
        target.mkdir(parents=True, exist_ok=True)
        for name, data in seeds.items():
            (target / name).write_bytes(bytes(data))


if __name__ == "__main__":
    main()
