#!/usr/bin/python3
"""Generates the benchmark tables: a correspondence table pkwiu_cn.dbf of
1,000,000 rows and a product table as.dbf of 2,000,000 rows, written byte by
byte (not with the engine), with real PKWiU 2015 and CN code shapes taken
from the code lists in ../shared/realdata.

    /usr/bin/python3 bench/make_data.py [--spread] [--nul-padded] OUTDIR [CORRESPONDENCE_ROWS PRODUCT_ROWS]

Correspondence rows draw their PKWiU code from the real list (codes of every
level, most of them full ten-digit ones), so that codes repeat as in the
real table; products carry a full code (70 %), a shortened one (15 %), a code
no row has (10 %) or none (5 %); one product in a thousand is deleted.

With --spread the codes are spread instead: the correspondence table holds
about one distinct code per two rows (500,000 for 1,000,000 rows), each
code a random nine-digit one of the real shape, the rows in random order;
products draw from those codes in the same proportions as above. Then the
index is large and every seek lands somewhere else in it.

With --nul-padded the product table's last field (VAT) is padded with NUL
bytes instead of blanks, as some writers pad character fields: every
product record then ends in a zero byte, which is also what a file cut
short reads as, so that a reader that checks for a cut is timed on it.
"""
import os
import random
import re
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
REALDATA = os.path.join(os.path.dirname(ROOT), "shared", "realdata")


def code_lists():
    pkwiu, cn = [], []
    try:
        with open(os.path.join(REALDATA, "pkwiu2015_codes.csv"), encoding="utf-8", errors="replace") as f:
            for line in f:
                m = re.match(r"(\d\d(?:\.\d+)*);", line)
                if m:
                    pkwiu.append(m.group(1))
        with open(os.path.join(REALDATA, "cn2014_prodcom2014.csv"), encoding="utf-8", errors="replace") as f:
            for line in f:
                m = re.search(r"(\d{4} \d\d \d\d)", line)
                if m:
                    cn.append(m.group(1))
    except OSError:
        pass
    rng = random.Random(7)
    if not pkwiu:  # without the lists: codes of the same shape
        pkwiu = ["%02d.%02d.%02d.%d" % (rng.randint(1, 99), rng.randint(1, 99), rng.randint(1, 99), rng.randint(0, 9))
                 for _ in range(8000)]
    if not cn:
        cn = ["%04d %02d %02d" % (rng.randint(100, 9999), rng.randint(0, 99), rng.randint(0, 99)) for _ in range(9000)]
    return pkwiu, cn


def header(fields, count):
    record_length = 1 + sum(f[2] for f in fields)
    header_length = 32 + 32 * len(fields) + 1
    out = struct.pack("<B3BIHH20x", 0x03, 125, 3, 14, count, header_length, record_length)
    for name, ftype, length, decimals in fields:
        out += struct.pack("<11sc4xBB14x", name.encode(), ftype.encode(), length, decimals)
    return out + b"\r"


def pad(text, n):
    return text.encode("cp1250", "replace")[:n].ljust(n)


def spread_codes(rows, rng):
    """About rows / 2 distinct codes of the shape dd.dd.dd.ddd."""
    wanted = max(1, rows // 2)
    codes = set()
    while len(codes) < wanted:
        v = rng.randrange(10 ** 9)
        codes.add("%02d.%02d.%02d.%03d" % (v // 10 ** 7, v // 10 ** 5 % 100, v // 1000 % 100, v % 1000))
    return sorted(codes)


def write_correspondence(path, rows, pkwiu, cn, rng, spread=None):
    fields = [("PKWIU_2015", "C", 12, 0), ("CN_2016", "C", 12, 0), ("OPIS", "C", 100, 0),
              ("DATA_OD", "D", 8, 0), ("UWAGI", "C", 20, 0)]
    full = [c for c in pkwiu if len(c) >= 10]
    opis = [pad(w, 100) for w in ("Pszenica durum", "Mięso wołowe, świeże", "Rury z polimerów etylenu",
                                  "Chłodziarko-zamrażarki", "Meble biurowe metalowe", "Usługi doradcze")]
    if spread is not None:
        # Every code at least once, the rest drawn at random, all shuffled.
        order = list(spread) + [rng.choice(spread) for _ in range(rows - len(spread))]
        rng.shuffle(order)
    with open(path, "wb") as f:
        f.write(header(fields, rows))
        chunk = []
        for i in range(rows):
            if spread is not None:
                code = order[i]
            else:
                code = rng.choice(full) if rng.random() < 0.85 else rng.choice(pkwiu)
            chunk.append(b" " + pad(code, 12) + pad(rng.choice(cn), 12) + rng.choice(opis) + b"20160101" +
                         pad("PRODCOM %08d" % rng.randint(1000000, 99999999), 20))
            if len(chunk) == 10000:
                f.write(b"".join(chunk))
                chunk = []
        f.write(b"".join(chunk) + b"\x1a")


def write_products(path, rows, pkwiu, rng, nul_padded=False):
    fields = [("INDEKS", "C", 15, 0), ("NAZWA", "C", 60, 0), ("PKWIU", "C", 14, 0), ("WEXTAR", "C", 10, 0),
              ("CENA", "N", 12, 2), ("JM", "C", 5, 0), ("DATA_ZM", "D", 8, 0), ("ILOSC", "N", 10, 3),
              ("VAT", "C", 3, 0)]
    names = [pad(n, 60) for n in ("Pszenica ozima", "Antrykot wołowy", "Rura PE 32 mm", "Lodówka",
                                  "Biurko metalowe", "Usługa transportowa", "Towar różny")]
    vat = b"23\0" if nul_padded else pad("23", 3)
    with open(path, "wb") as f:
        f.write(header(fields, rows))
        chunk = []
        for i in range(rows):
            r = rng.random()
            if r < 0.70:
                code = rng.choice(pkwiu)
            elif r < 0.85:
                code = rng.choice(pkwiu)[:rng.randint(2, 7)]
            elif r < 0.95:
                code = "%02d.%02d.%02d.%d" % (rng.randint(96, 99), rng.randint(0, 99), rng.randint(0, 99), rng.randint(0, 9))
            else:
                code = ""
            flag = b"*" if i % 1000 == 999 else b" "
            chunk.append(flag + pad("P%09d" % (i + 1), 15) + rng.choice(names) + pad(code, 14) + b" " * 10 +
                         b"%12.2f" % (rng.randint(1, 999999) / 100) + pad("szt", 5) + b"20250301" +
                         b"%10.3f" % rng.randint(1, 1000) + vat)
            if len(chunk) == 10000:
                f.write(b"".join(chunk))
                chunk = []
        f.write(b"".join(chunk) + b"\x1a")


def main():
    args = sys.argv[1:]
    spread = "--spread" in args
    nul_padded = "--nul-padded" in args
    args = [a for a in args if a not in ("--spread", "--nul-padded")]
    out = args[0] if args else "bench-data"
    corr_rows = int(args[1]) if len(args) > 1 else 1_000_000
    product_rows = int(args[2]) if len(args) > 2 else 2_000_000
    os.makedirs(out, exist_ok=True)
    pkwiu, cn = code_lists()
    rng = random.Random(2016)
    codes = spread_codes(corr_rows, rng) if spread else None
    write_correspondence(os.path.join(out, "pkwiu_cn.dbf"), corr_rows, pkwiu, cn, rng, codes)
    write_products(os.path.join(out, "as.dbf"), product_rows, codes if spread else pkwiu, rng, nul_padded)


if __name__ == "__main__":
    main()
