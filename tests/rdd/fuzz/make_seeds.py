"""Every seed of the fuzz targets, written byte by byte (never with the
engine). The layouts are those documented in the engine's format headers:
source/rdd/dbf_format.h (tables), source/rdd/dbfdbt/dbt_format.h (memo
files) and source/rdd/dbfntx/ntx_format.h (indexes). The unit tests' C++
writers of the same bytes (tests/support/dbf_bytes.h,
tests/rdd/dbfntx/ntx_bytes.h) lay them out the same way; the unit test
NtxBytesTest.WritesTheSeedWritersLayout checks one index seed of this file
byte for byte against ntx_bytes.h.

    /usr/bin/python3 tests/rdd/fuzz/make_seeds.py
        writes the checked-in seeds: corpus/ntx_fuzz, corpus/memo_fuzz,
        corpus/job_fuzz (run it again only to change them)
    /usr/bin/python3 tests/rdd/fuzz/make_seeds.py --tables-into DIR
        writes the seeds of dbf_open_fuzz into DIR: every table file of
        tests/fixtures/realworld (whatever the letter case of its name,
        whole), each followed by a file mark and its memo file where it has
        one (found whatever the letter case of its name), and the first
        records of the job's real tables; the unit test that replays the
        seeds (fuzz_regression_test.cpp) makes the same inputs from the
        same tables (keep the two the same)

A file mark (0xFF 0xFE 0xFD) separates the files of one input (see
fuzz_targets.h).
"""
import argparse
import pathlib
import struct

HERE = pathlib.Path(__file__).resolve().parent
FIXTURES = HERE.parent.parent / "fixtures"
FILE_MARK = b"\xff\xfe\xfd"


# ---- Tables (dbf_format.h) --------------------------------------------------------

def dbf(fields, records, version=0x03, deleted=(), memo_flag=False):
    """A table file. fields: (name, type, length, decimals); records: one
    bytes value per field, padded with blanks (or cut) to its length;
    deleted: 0-based numbers of the records marked deleted."""
    header_length = 32 + 32 * len(fields) + (1 if version == 0x30 else 2)
    record_length = 1 + sum(f[2] for f in fields)
    out = bytearray(struct.pack("<B3BIHH", version, 124, 1, 15, len(records), header_length, record_length))
    out += bytes(16) + bytes([0x02 if memo_flag else 0x00, 0x00]) + bytes(2)
    for name, kind, length, decimals in fields:
        out += name.encode("ascii").ljust(11, b"\0") + kind.encode("ascii") + bytes(4)
        out += bytes([length, decimals]) + bytes(14)
    out += b"\x0d" if version == 0x30 else b"\x0d\x00"
    for number, values in enumerate(records):
        out += b"*" if number in deleted else b" "
        for (_, _, length, _), value in zip(fields, values):
            out += value[:length].ljust(length, b" ")
    return bytes(out + b"\x1a")


def memo_reference(block, length=10):
    """The memo field's bytes for a text at `block` (0: none)."""
    if length == 4:
        return struct.pack("<I", block)
    return (str(block).rjust(length).encode("ascii") if block else b" " * length)


# ---- Memo files (dbt_format.h) -----------------------------------------------------

def dbt(*texts):
    """A memo file: block 0 with the next free block, then each text in
    512-byte blocks, followed by 0x1A up to its block's end. Gives the file
    and the first block of each text."""
    blocks, firsts = [], []
    for text in texts:
        firsts.append(1 + sum(len(b) // 512 for b in blocks))
        blocks.append(text + b"\x1a" * (512 - len(text) % 512))
    next_free = 1 + sum(len(b) // 512 for b in blocks)
    return struct.pack("<I", next_free).ljust(512, b"\0") + b"".join(blocks), firsts


# ---- Indexes (ntx_format.h) --------------------------------------------------------

BLOCK = 1024


def max_items(key_size):
    """The page capacity the engine gives a key size."""
    m = 1022 // (key_size + 10) - 1
    return m - 1 if m > 2 and m % 2 else m


def ntx_header(key_size, expression, root, most, free=0, unique=False, descending=False, decimals=0):
    h = bytearray(BLOCK)
    struct.pack_into("<HHIIHHHHH", h, 0, 6, 1, root, free, key_size + 8, key_size, decimals, most, most // 2)
    h[22:22 + len(expression)] = expression.encode("ascii")
    h[278] = 1 if unique else 0
    h[280] = 1 if descending else 0
    return h


def ntx_page(items, key_size, most, rightmost=0):
    """items: (child, record number, key bytes) in key order; slots in the
    identity order."""
    p = bytearray(BLOCK)
    struct.pack_into("<H", p, 0, len(items))
    first = 2 * most + 4
    for i in range(most + 1):
        struct.pack_into("<H", p, 2 + 2 * i, first + i * (key_size + 8))
    for i, (child, recno, key) in enumerate(items):
        at = first + i * (key_size + 8)
        struct.pack_into("<II", p, at, child, recno)
        p[at + 8:at + 8 + key_size] = key.ljust(key_size)[:key_size]
    struct.pack_into("<I", p, first + len(items) * (key_size + 8), rightmost)  # entry n: its child only
    return p


def runs(n, fill, most):
    """Splits n entries into pages of `fill` entries with one entry between
    two pages (it goes up a level); the last page takes a lone entry left
    over while it has room. Gives [(start, end)] and the entries going up."""
    pages, up, i = [], [], 0
    while i < n:
        end = min(i + fill, n)
        if n - end == 1:
            if end - i < most:
                end = n
            else:
                end -= 1
        pages.append((i, end))
        if end < n:
            up.append(end)
        i = end + 1
    return pages, up


def ntx_tree(expression, keys, key_size, most, fill, free_pages=0, **kw):
    """An index of `keys` ((record number, key bytes) in key order) built
    bottom-up: every page `fill` entries (the last of a level may differ),
    the levels until one page holds the rest, then `free_pages` empty
    pages on the free list. Gives the file and its number of levels."""
    pages = []

    def add(page):
        pages.append(page)
        return BLOCK * len(pages)

    entries, children, levels = list(keys), None, 1
    while len(entries) > most:
        spans, up = runs(len(entries), fill, most)
        made = []
        for start, end in spans:
            items = [((children[start + j] if children else 0), r, k) for j, (r, k) in enumerate(entries[start:end])]
            made.append(add(ntx_page(items, key_size, most, children[end] if children else 0)))
        entries, children, levels = [entries[u] for u in up], made, levels + 1
    items = [((children[j] if children else 0), r, k) for j, (r, k) in enumerate(entries)]
    root = add(ntx_page(items, key_size, most, children[-1] if children else 0))
    free = 0
    for _ in range(free_pages):
        free = add(ntx_page([], key_size, most, free))  # entry 0 links the next
    header = ntx_header(key_size, expression, root, most, free=free, **kw)
    return bytes(header + b"".join(pages)), levels


# ---- ntx_fuzz: indexes over the fixed table of ntx_fuzz.cpp ---------------------------

# CODE C10, NUM N6.2, DAY D8, FLAG L1 of each record, as ntx_fuzz.cpp's
# kRecords holds them (keep the two the same).
RECORDS = [
    ("0111", "  1.50", "20240115", "T"), ("12", "-12.25", "19991231", "F"), ("123", "  0.00", "        ", "T"),
    ("", "999.99", "20000229", "F"), ("99", "  7.00", "20240101", "T"), ("0111", " -0.50", "18991231", "F"),
    ("5", " 12.50", "21001231", "T"), ("55", "  3.33", "19700101", "?"), ("a b", "      ", "20240115", " "),
    ("zz", "100.00", "20241231", "T"), ("0", "-99.99", "19000101", "F"), ("12", " 12.50", "20240115", "T"),
    ("01", "  0.01", "19991231", "T"), ("011", " -0.01", "20000101", "F"), ("0112", " 50.00", "20240229", "T"),
    ("13", "-50.00", "20240301", "F"), ("2", "  2.00", "20240102", "T"), ("77", " 77.77", "19800101", "F"),
    ("zz9", " -1.25", "20010203", "F"), ("ZZ", " 33.00", "20240116", "T"),
]


def numeric_key(text):
    """A stored numeric field as key bytes: blanks and the minus sign become
    0; a negative number's digits d become 0x5C - d."""
    negative = "-" in text
    out = text.replace(" ", "0").replace("-", "0")
    if negative:
        out = "".join(chr(0x5C - ord(c)) if c.isdigit() else c for c in out)
    return out


KEY_KINDS = {  # name: (expression, key size, decimals, key of a record)
    "code": ("CODE", 10, 0, lambda r, n: r[0]),
    "num": ("NUM", 6, 2, lambda r, n: numeric_key(r[1])),
    "day": ("DAY", 8, 0, lambda r, n: r[2]),
    "flag": ("FLAG", 1, 0, lambda r, n: "T" if r[3] == "T" else "F"),
    "code_recno": ("CODE+STR(RECNO(),6)", 16, 0, lambda r, n: r[0].ljust(10) + str(n).rjust(6)),
}


def sorted_keys(kind, descending=False, records=RECORDS):
    _, size, _, key_of = KEY_KINDS[kind]
    keys = sorted((key_of(r, n + 1).encode("latin-1").ljust(size)[:size], n + 1) for n, r in enumerate(records))
    if descending:
        keys.sort(key=lambda k: k[0], reverse=True)
    return [(recno, key) for key, recno in keys]


def index(kind, most=None, fill=None, free_pages=0, descending=False, unique=False, records=RECORDS):
    expression, size, decimals, _ = KEY_KINDS[kind]
    keys = sorted_keys(kind, descending, records)
    if unique:
        seen, kept = set(), []
        for recno, key in keys:
            if key not in seen:
                seen.add(key)
                kept.append((recno, key))
        keys = kept
    most = most or max_items(size)
    data, levels = ntx_tree(expression, keys, size, most, fill or most, free_pages, unique=unique,
                            descending=descending, decimals=decimals)
    return data, levels


def ntx_seeds():
    seeds = {}
    # One page each, as the engine writes a small index.
    for kind in KEY_KINDS:
        seeds[f"{kind}_one_page.ntx"] = index(kind)[0]
    seeds["day_descending.ntx"] = index("day", descending=True)[0]
    seeds["flag_unique.ntx"] = index("flag", unique=True)[0]
    seeds["empty.ntx"] = ntx_tree("CODE", [], 10, max_items(10), max_items(10))[0]
    # Deep trees of small pages, every page full: the key change and the
    # appended record split pages up to the root, taking the free pages
    # first. Every key kind, three and four levels.
    for kind in KEY_KINDS:
        data, levels = index(kind, most=2, fill=2, free_pages=2)
        assert levels >= 3, (kind, levels)
        seeds[f"{kind}_{levels}_levels_full_free_list.ntx"] = data
    data, levels = index("code", most=2, fill=1, free_pages=1)
    assert levels >= 4, levels
    seeds[f"code_{levels}_levels.ntx"] = data
    data, levels = index("code", most=4, fill=4, free_pages=3, descending=True)
    seeds[f"code_{levels}_levels_descending.ntx"] = data
    data, levels = index("num", most=4, fill=3, unique=True)
    seeds[f"num_{levels}_levels_unique.ntx"] = data
    return seeds


# ---- memo_fuzz: memo references and a memo file ----------------------------------

def memo_input(version_index, records, text_length, references, memo_file):
    head = bytes([(version_index << 6) | (records - 1)]) + struct.pack("<H", text_length)
    return head + b"".join(r.ljust(10)[:10] for r in references) + memo_file


def memo_seeds():
    two, _ = dbt(b"first", b"second")
    return {
        "two_texts": memo_input(0, 2, 40, [b"         1", b"         2"], two),
        "long_text": memo_input(0, 1, 700, [b"         1"], dbt(b"x" * 600)[0]),
        "blank_and_zero_padded": memo_input(1, 3, 5, [b"          ", b"0000000001", b"         9"], dbt(b"only")[0]),
        "version_30": memo_input(3, 2, 1, [b"         1", b"          "], dbt(b"thirty")[0]),
        "version_f5_empty_file": memo_input(2, 1, 0, [b"         1"], b""),
        "block_boundary_texts": memo_input(0, 3, 512, [b"         1", b"         3", b"         2"],
                                           dbt(b"y" * 512, b"z" * 511)[0]),
    }


# ---- job_fuzz: the job's tables --------------------------------------------------

CORRESPONDENCE = [("PKWIU_2015", "C", 12, 0), ("CN_2016", "C", 12, 0), ("OPIS", "C", 20, 0)]
PRODUCTS = [("INDEKS", "C", 6, 0), ("PKWIU", "C", 14, 0), ("WEXTAR", "C", 10, 0)]

CODES = [
    (b"01.11.11.0", b"1001 11 00", b"pszenica"), (b"01.11.12.0", b"1001 19 00", b"pszenica twarda"),
    (b"01.12", b"1006", b"ryz"), (b"9", b"9999", b"inne"), (b"02.10.11", b"0602 10 90", b"sadzonki"),
    (b"02.10.11", b"0602 20 00", b"drzewa"), (b"10.51.1", b"0401", b"mleko"), (b"", b"", b""),
]
PRODUCT_CODES = [b"01.11.11.0", b"01.11.1", b"01.12.10.0", b"99", b"02.10.11.0", b"55", b"    ", b"A.B.C",
                 b"01.11.11.0.99.9", b"10.51.11.0"]


def products(codes=PRODUCT_CODES):
    return [(b"P%d" % (i + 1), code, b"") for i, code in enumerate(codes)]


def job_input(correspondence, correspondence_memo=None, product_table=None, product_memo=None):
    """pkwiu_cn.dbf [mark .dbt] [mark as.dbf [mark .dbt]]: a missing memo
    file is an empty part where a later part follows."""
    parts = [correspondence, correspondence_memo, product_table, product_memo]
    while parts and parts[-1] is None:
        parts.pop()
    return FILE_MARK.join(p or b"" for p in parts)


def realdata_head(name, records):
    """The header and the first records of a table of tests/fixtures/realdata,
    its record count set to match."""
    data = (FIXTURES / "realdata" / name).read_bytes()
    header_length, record_length = struct.unpack_from("<HH", data, 8)
    head = bytearray(data[:header_length + records * record_length]) + b"\x1a"
    struct.pack_into("<I", head, 4, records)
    return bytes(head)


def job_seeds():
    table = dbf(CORRESPONDENCE, CODES, deleted=(1,))
    product_table = dbf(PRODUCTS, products(), deleted=(3,))
    seeds = {
        "plain": job_input(table, None, product_table),
        "realdata_heads": job_input(realdata_head("pkwiu_cn.dbf", 12), None, realdata_head("as.dbf", 6)),
        "empty_tables": job_input(dbf(CORRESPONDENCE, []), None, dbf(PRODUCTS, [])),
        "narrow_wextar": job_input(table, None, dbf([("PKWIU", "C", 14, 0), ("WEXTAR", "C", 4, 0)],
                                                    [(c, b"old") for c in PRODUCT_CODES])),
        "numeric_pkwiu": job_input(table, None, dbf([("PKWIU", "N", 8, 0), ("WEXTAR", "C", 10, 0)],
                                                    [(b"    0111", b"")])),
        "wextar_not_character": job_input(table, None, dbf([("PKWIU", "C", 14, 0), ("WEXTAR", "N", 10, 0)],
                                                           [(b"01.12", b"        42")])),
        "products_missing": job_input(table),
        "version_30": job_input(dbf(CORRESPONDENCE, CODES, version=0x30), None,
                                dbf(PRODUCTS, products(), version=0x30)),
    }
    # Memo tables with their memo files: a memo field in each table (the
    # copy copies the texts into pkwiucn.dbt; the matching loop leaves them).
    # (Two texts, the second across a block boundary, the products' memo
    # file the first only: the input stays within the target's 4 KB.)
    texts, firsts = dbt(b"uwagi do pozycji", b"x" * 520)
    memo_fields = CORRESPONDENCE + [("UWAGI", "M", 10, 0)]
    memo_rows = [row + (memo_reference(firsts[i % 2] if i % 3 else 0),) for i, row in enumerate(CODES[:5])]
    product_memo_fields = PRODUCTS[1:] + [("OPIS", "M", 10, 0)]
    product_rows = [row[1:] + (memo_reference(firsts[0] if i % 2 else 0),) for i, row in enumerate(products()[:5])]
    for version in (0x83, 0xF5, 0x30):
        seeds[f"memo_tables_{version:02x}"] = job_input(
            dbf(memo_fields, memo_rows, version=version, memo_flag=version == 0x30), texts,
            dbf(product_memo_fields, product_rows, version=version, memo_flag=version == 0x30), texts[:1024])
    seeds["memo_version_8b_refused"] = job_input(dbf(memo_fields, memo_rows, version=0x8B), texts, product_table)
    binary = [row + (memo_reference(firsts[0], 4),) for row in CODES]
    seeds["memo_binary_reference"] = job_input(dbf(CORRESPONDENCE + [("UWAGI", "M", 4, 0)], binary, version=0x83),
                                               texts, product_table)
    return seeds


# ---- dbf_open_fuzz: the real tables of tests/fixtures ------------------------------

def table_seeds():
    """Every table of tests/fixtures/realworld, whole, with its memo file
    after a file mark where one exists (names matched whatever their letter
    case), and the first records of the job's real tables."""
    seeds = {}
    files = {p.name.lower(): p for p in (FIXTURES / "realworld").iterdir() if p.is_file()}
    for lower, path in sorted(files.items()):
        if not lower.endswith(".dbf"):
            continue
        data = path.read_bytes()
        memo = files.get(lower[:-4] + ".dbt")
        if memo:
            data += FILE_MARK + memo.read_bytes()
        seeds[path.name] = data
    # The job's real tables are large: their first records.
    seeds["realdata_pkwiu_cn_head.dbf"] = realdata_head("pkwiu_cn.dbf", 40)
    seeds["realdata_as_head.dbf"] = realdata_head("as.dbf", 40)
    return seeds


def write(folder, seeds):
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in seeds.items():
        (folder / name).write_bytes(bytes(data))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tables-into", type=pathlib.Path, help="write the seeds of dbf_open_fuzz into this folder")
    args = parser.parse_args()
    if args.tables_into:
        write(args.tables_into, table_seeds())
        return
    write(HERE / "corpus" / "ntx_fuzz", ntx_seeds())
    write(HERE / "corpus" / "memo_fuzz", memo_seeds())
    write(HERE / "corpus" / "job_fuzz", job_seeds())


if __name__ == "__main__":
    main()
