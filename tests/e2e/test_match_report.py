"""The match report (--report FILE) and the dry run (--dry-run), end to end.

The report of a run over a table of products that covers every kind of
match is read back with Python's csv module and compared, line by line,
with a model of the job written here from its description (the seeks of
ever shorter leading parts of the code over the sorted keys), not from the
program's code. Its `cn` and `previous` columns are checked against WEXTAR
as an outside reader (dbfread) sees it after the run. A dry run leaves
as.dbf as it was, byte for byte, and reports what the real run does.

Each run ends its ten-second key wait with a break as soon as the result
lines are out: the job has done its work by then, so the report is in
place.
"""
import bisect
import csv
import datetime
import io
import pathlib
import shutil

import dbfread
import pytest

from dbf_bytes import dbf_bytes, write_dbf
from processes import read_until, start_detached
from target import BREAK_SIGNAL

CORRESPONDENCE_FIELDS = [("PKWIU_2015", "C", 12, 0), ("CN_2016", "C", 12, 0), ("OPIS", "C", 20, 0)]
# (PKWiU code, CN code, deleted)
CORRESPONDENCE = [
    ("01.11.11.0", "1001 11 00", False),
    ("01.11.11.0", "1001 19 00", False),   # the same code, another CN code
    ("01.11.12", "1002 00 00", False),
    ("01.11.12.5", "1002 00 00", False),   # a longer code, the same CN code
    ("07.10", "2601 11 00", True),         # deleted, still found and counted
    ("07.10.10", "2601 12 00", False),
    ("99", "9999 00 00", False),
    ("10.11.11.0", "0201 10 00", False),
    ("10.11.11.0", "0201 10 00", True),    # the same CN code again, deleted
] + [("25.99.%02d" % i, "7326 90 %02d" % i, i % 4 == 0) for i in range(12)]  # twelve CN codes under 2599

PRODUCT_FIELDS = [("INDEKS", "C", 8, 0), ("PKWIU", "C", 16, 0), ("NAZWA", "C", 30, 0), ("WEXTAR", "C", 6, 0),
                  ("CENA", "N", 10, 2), ("DATA_ZM", "D", 8, 0), ("AKTYWNY", "L", 1, 0)]
TODAY = datetime.date(2025, 3, 1)
# (INDEKS, PKWIU, NAZWA, WEXTAR before, CENA, DATA_ZM, AKTYWNY), deleted
PRODUCTS = [
    (("P1", "01.11.11.0", "Pszenica durum", "", 12.5, TODAY, True), False),        # equal, 2 codes
    (("P2", "01.11.1", "Pszenica", "OLD", 3.0, TODAY, False), False),               # longer
    (("P3", "01.11.12.9", "Jęczmień, ozimy", "", None, None, b" "), False),         # shortened, 1 code
    (("P4", "07.1", 'Rudy "żelaza"', "", 1.0, TODAY, True), False),                 # longer, deleted row found
    (("P5", "07.10.10.0", "Rudy", "123456", 2.0, TODAY, True), True),               # deleted product
    (("P6", "25", "Wyroby", "", 0.5, None, b"?"), False),                           # longer, 10+
    (("P7", "25.99.03.1", "Wyroby 3", "", 7.25, TODAY, True), False),               # shortened
    (("P8", "99.99", "Inne", "X", 99.99, TODAY, False), False),                     # shortened to 99
    (("P9", "55.55", "Nic", "KEEP", 1.0, TODAY, True), False),                      # miss
    (("P10", "", "Bez kodu", "", 1.0, None, True), False),                          # no digits
    (("P11", "A.B.C", "Litery", "LIT", 1.0, TODAY, True), False),                   # no digits
    (("P12", "99", "Dziewięć", "", 1.0, TODAY, True), False),                        # equal, 1 code
    (("P13", "10.11.11.0.1234", "Mięso", "", 1.0, TODAY, True), False),             # 14 digits, cut to 10
    (("P14", "01.11.11.0", "Zboże\nwielowierszowe", "OLD", 1.0, TODAY, True), True),  # deleted, equal
    (("P15", "95", "Dziewięćdziesiąt", "", 1.0, TODAY, True), False),                # shortened to one digit
]


def digits(text):
    return "".join(c for c in (text or "") if "0" <= c <= "9")


def str6(n):
    text = str(n)
    return "*" * 6 if len(text) > 6 else text.rjust(6)


def write_tables(directory):
    write_dbf(directory / "pkwiu_cn.dbf", CORRESPONDENCE_FIELDS, [(c, n, "opis") for c, n, _ in CORRESPONDENCE],
              deleted={i for i, (_, _, d) in enumerate(CORRESPONDENCE) if d})
    write_dbf(directory / "as.dbf", PRODUCT_FIELDS, [values for values, _ in PRODUCTS],
              deleted={i for i, (_, d) in enumerate(PRODUCTS) if d})


def field_text(kind, stored, width):
    """A product field as the report gives it, from the bytes in the file."""
    if kind == "C":
        return stored.decode("cp852").rstrip(" ")
    if kind == "N":
        return stored.decode("ascii").strip(" ")
    if kind == "D":
        text = stored.decode("ascii")
        try:
            return datetime.datetime.strptime(text, "%Y%m%d").strftime("%Y-%m-%d")
        except ValueError:
            return ""
    if kind == "L":
        return {"T": "true", "t": "true", "Y": "true", "y": "true", "F": "false", "f": "false",
                "N": "false", "n": "false"}.get(stored.decode("latin-1"), "")
    raise ValueError(kind)


def model(directory):
    """The report the job must write, from the tables as they are before the
    run: the header and one row per product."""
    table = (directory / "pkwiu_cn.dbf").read_bytes()
    corr = [(digits(code), digits(cn)) for code, cn, _ in CORRESPONDENCE]
    keys = sorted((code.ljust(12) + str6(i + 1), i + 1) for i, (code, _) in enumerate(corr))
    key_texts = [k for k, _ in keys]
    data = (directory / "as.dbf").read_bytes()
    hlen, rlen = data[8] | data[9] << 8, data[10] | data[11] << 8
    offsets, at = {}, 1
    for name, kind, width, _ in PRODUCT_FIELDS:
        offsets[name] = (at, width, kind)
        at += width
    others = [f[0] for f in PRODUCT_FIELDS if f[0] not in ("PKWIU", "WEXTAR")]
    rows = [["record", "deleted", "pkwiu", "search", "match", "matched", "source_record", "cn", "previous",
             "choices"] + others]
    for number in range(len(PRODUCTS)):
        record = data[hlen + number * rlen:hlen + (number + 1) * rlen]

        def stored(name):
            at, width, _ = offsets[name]
            return record[at:at + width]

        pkwiu = stored("PKWIU").decode("cp852").rstrip(" ")
        search = digits(pkwiu)[:10]
        match, matched, source, cn, choices = ("no digits" if not search else "miss"), "", "", "", ""
        code, seeks = search, 0
        while code:
            seeks += 1
            at = bisect.bisect_left(key_texts, code)
            if at < len(keys) and key_texts[at].startswith(code):
                source_number = keys[at][1]
                found_code, found_cn = corr[source_number - 1]
                match = ("equal" if found_code == code else "longer") if seeks == 1 else "shortened"
                matched, source = code, str(source_number)
                cn = found_cn[:offsets["WEXTAR"][1]].rstrip(" ")
                count = len({c for k, c in corr if k.startswith(code)})
                choices = "10+" if count >= 10 else str(count)
                break
            code = code[:-1]
        rows.append([str(number + 1), "true" if record[0:1] == b"*" else "false", pkwiu, search, match, matched,
                     source, cn, field_text("C", stored("WEXTAR"), 6), choices] +
                    [field_text(offsets[n][2], stored(n), offsets[n][1]) for n in others])
    return rows


def run_to_the_end(binary, directory, *args):
    """Runs the job with `args` until its result lines are out, then ends
    the key wait with a break; gives (exit code, output, error output)."""
    proc = start_detached([binary, *args], directory)
    try:
        out = read_until(proc, b"NIEtrafone:", timeout=120)
        proc.send_signal(BREAK_SIGNAL)
        rest, err = proc.communicate(timeout=60)
    finally:
        if proc.poll() is None:
            proc.kill()
    return proc.returncode, (out + rest).decode("latin-1"), err.decode("latin-1")


def read_report(path):
    raw = pathlib.Path(path).read_bytes()
    assert not raw.startswith(b"\xef\xbb\xbf")  # no byte-order mark
    text = raw.decode("utf-8")
    # Every line ends in CR LF (a line break inside a quoted field aside).
    assert text.endswith("\r\n")
    return list(csv.reader(io.StringIO(text, newline=""), strict=True)), raw


def wextar_after(directory):
    table = dbfread.DBF(str(directory / "as.dbf"), encoding="cp852", load=True)
    data = (directory / "as.dbf").read_bytes()
    hlen, rlen = data[8] | data[9] << 8, data[10] | data[11] << 8
    flags = [data[hlen + i * rlen] == ord("*") for i in range((len(data) - hlen) // rlen)]
    live, dead = iter(table.records), iter(table.deleted)
    return [(next(dead) if d else next(live))["WEXTAR"].rstrip(" ") for d in flags]


@pytest.fixture
def tables(tmp_path):
    directory = tmp_path / "run"
    directory.mkdir()
    write_tables(directory)
    return directory


def test_the_report_tells_what_the_job_did_for_each_product(binary, tables):
    expected = model(tables)
    code, out, err = run_to_the_end(binary, tables, "--report", "report.csv")
    assert code == 0, err
    hits = sum(1 for r in expected[1:] if r[5])
    assert f"Trafionych:{str6(hits)}" in out and f"NIEtrafone:{str6(len(PRODUCTS) - hits)}" in out
    rows, raw = read_report(tables / "report.csv")
    assert rows[0] == expected[0]
    for got, want in zip(rows[1:], expected[1:]):
        assert got == want
    assert len(rows) == len(expected)
    # The fixture covers what it must.
    kinds = {r[4] for r in expected[1:]}
    assert kinds == {"equal", "longer", "shortened", "miss", "no digits"}
    choices = {r[9] for r in expected[1:]}
    assert {"1", "10+"} <= choices and choices & {"2", "3", "4"}
    assert {r[1] for r in expected[1:]} == {"true", "false"}
    assert "" in {r[expected[0].index("DATA_ZM")] for r in expected[1:]}
    assert b'"Rudy ""\xc5\xbcelaza"""' in raw and "Jęczmień" in raw.decode("utf-8")
    # cn is what WEXTAR holds after the run for a hit; previous is what it
    # still holds for a miss.
    after = wextar_after(tables)
    for row, wextar in zip(rows[1:], after):
        if row[5]:
            assert row[7] == wextar, row
        else:
            assert row[8] == wextar, row
    assert sorted(p.name for p in tables.iterdir()) == ["as.dbf", "pkwiu_cn.dbf", "pkwiucn.dbf", "pkwiucn.ntx",
                                                         "report.csv"]


def test_a_dry_run_leaves_the_products_as_they_were_and_reports_the_real_run(binary, tables, tmp_path):
    real = tmp_path / "real"
    shutil.copytree(tables, real)
    before = (tables / "as.dbf").read_bytes()
    code, dry_out, err = run_to_the_end(binary, tables, "--dry-run", "--report=dry.csv")
    assert code == 0, err
    assert (tables / "as.dbf").read_bytes() == before
    assert (tables / "pkwiucn.ntx").exists()
    code, real_out, err = run_to_the_end(binary, real, "--report", "real.csv")
    assert code == 0, err
    assert dry_out == real_out  # the same result lines
    assert (tables / "dry.csv").read_bytes() == (real / "real.csv").read_bytes()
    assert (tables / "pkwiucn.dbf").read_bytes() == (real / "pkwiucn.dbf").read_bytes()
    assert (real / "as.dbf").read_bytes() != before
    # A dry run alone, without a report, also leaves the products alone.
    code, out, err = run_to_the_end(binary, tables, "--dry-run")
    assert code == 0 and out == real_out
    assert (tables / "as.dbf").read_bytes() == before


POLISH = "ĄąĆćĘęŁłŃńÓóŚśŹźŻż"
MAZOVIA = {"Ą": 0x8F, "ą": 0x86, "Ć": 0x95, "ć": 0x8D, "Ę": 0x90, "ę": 0x91, "Ł": 0x9C, "ł": 0x92, "Ń": 0xA5,
           "ń": 0xA4, "Ó": 0xA3, "ó": 0xA2, "Ś": 0x98, "ś": 0x9E, "Ź": 0xA0, "ź": 0xA6, "Ż": 0xA1, "ż": 0xA7}
EVERY_HIGH_BYTE = bytes(range(0x80, 0x100))


def decode(data, codec):
    """Python's reading of bytes in a code page; U+FFFD for an undefined byte."""
    if codec == "mazovia":
        back = {b: c for c, b in MAZOVIA.items()}
        return "".join(back.get(b) or bytes([b]).decode("cp437") for b in data)
    return data.decode(codec, errors="replace")


def encode(text, codec):
    if codec == "mazovia":
        return bytes(MAZOVIA[c] if c in MAZOVIA else ord(c) for c in text)
    return text.encode(codec)


POLISH_TEXT = "Zażółć gęślą jaźń " + POLISH
WESTERN_TEXT = "Café Müller, Straße"


@pytest.mark.parametrize("mark, option, codec, text", [
    (0x64, None, "cp852", POLISH_TEXT),       # Eastern European DOS
    (0x23, None, "cp852", POLISH_TEXT),       # Polish DOS
    (0xC8, None, "cp1250", POLISH_TEXT),      # Eastern European Windows
    (0x01, None, "cp437", WESTERN_TEXT),      # US DOS
    (0x03, None, "cp1252", WESTERN_TEXT),     # Windows ANSI
    (0x00, None, "cp852", POLISH_TEXT),       # unmarked
    (0x00, "mazovia", "mazovia", POLISH_TEXT),  # unmarked, the option names it
    (0xC8, "852", "cp852", POLISH_TEXT),      # the option outweighs the mark
])
def test_text_comes_out_in_utf8_from_the_tables_code_page(binary, tmp_path, mark, option, codec, text):
    write_dbf(tmp_path / "pkwiu_cn.dbf", CORRESPONDENCE_FIELDS[:2], [("01.11", "1001")])
    fields = [("PKWIU", 10), ("WEXTAR", 8), ("NAZWA", 40), ("WSZYSTKO", 128)]
    products = [("01.11", b"", encode(text, codec), EVERY_HIGH_BYTE), ("99", b"", b"", b"")]
    data = bytearray(dbf_bytes(fields, products))
    data[29] = mark
    (tmp_path / "as.dbf").write_bytes(bytes(data))
    args = ["--report", "r.csv"] + ([f"--codepage={option}"] if option else [])
    code, _, err = run_to_the_end(binary, tmp_path, *args)
    assert code == 0, err
    rows, _ = read_report(tmp_path / "r.csv")
    assert rows[0][-2:] == ["NAZWA", "WSZYSTKO"]
    assert rows[1][-2] == text
    # Every byte above 0x7F, as Python's codecs read it.
    assert rows[1][-1] == decode(EVERY_HIGH_BYTE, codec).rstrip(" ")
    assert rows[2][-2:] == ["", ""]
    assert (tmp_path / "as.dbf").read_bytes()[29] == mark  # the mark itself is never changed
