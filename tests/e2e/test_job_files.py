"""The whole job on files in a scratch directory, without a terminal.

Each run ends with the job's ten-second key wait (no key can come without a
terminal), so the runs are few: the demo tables twice (the second run must
give the same result) and a copy of the real tables once. The product table
is compared with a computation of the matching made here, from the tables as
an outside reader (dbfread) sees them.
"""
import bisect
import pathlib
import shutil
import struct

import dbfread

from processes import run_detached

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXAMPLES = ROOT / "examples"
REALDATA = ROOT / "tests" / "fixtures" / "realdata"  # see SOURCES.md there


def run_job(binary, cwd):
    result = run_detached([binary], cwd, timeout=120)
    return result.returncode, result.stdout.decode("latin-1")


def header_length(path):
    with open(path, "rb") as f:
        head = f.read(12)
    return struct.unpack_from("<H", head, 8)[0]


def deletion_flags(path):
    """The flag byte of every record, in record order, read from the bytes."""
    data = pathlib.Path(path).read_bytes()
    hlen, rlen = struct.unpack_from("<HH", data, 8)
    count = (len(data) - hlen) // rlen
    return [data[hlen + i * rlen:hlen + i * rlen + 1] == b"*" for i in range(count)]


def all_records(path):
    """Every record in record order, deleted ones included."""
    table = dbfread.DBF(str(path), encoding="cp1250", load=True, char_decode_errors="replace")
    live, dead = iter(table.records), iter(table.deleted)
    return [next(dead) if deleted else next(live) for deleted in deletion_flags(path)]


def digits(text):
    return "".join(c for c in (text or "") if "0" <= c <= "9")


def str6(n):
    text = str(n)
    return "*" * 6 if len(text) > 6 else text.rjust(6)


def expected_matching(directory):
    """WEXTAR of every product after the job, the hit and miss counts, and
    which products are matched."""
    corr = all_records(directory / "pkwiu_cn.dbf")
    width = next(f.length for f in dbfread.DBF(str(directory / "pkwiu_cn.dbf")).fields if f.name == "PKWIU_2015")
    keys = sorted((digits(r["PKWIU_2015"]).ljust(width) + str6(i + 1), i) for i, r in enumerate(corr))
    key_texts = [k for k, _ in keys]
    products = all_records(directory / "as.dbf")
    wextar_width = next(f.length for f in dbfread.DBF(str(directory / "as.dbf")).fields if f.name == "WEXTAR")
    hits = misses = 0
    wextar = []
    matches = []
    for p in products:
        code = digits(p["PKWIU"])[:10]
        value = (p["WEXTAR"] or "")
        matched = False
        while code:
            at = bisect.bisect_left(key_texts, code)
            if at < len(keys) and key_texts[at].startswith(code):
                value = digits(corr[keys[at][1]]["CN_2016"])[:wextar_width]
                matched = True
                break
            code = code[:-1]
        hits += matched
        misses += not matched
        wextar.append(value.rstrip())
        matches.append(matched)
    return wextar, hits, misses, matches


# The deletion flag in its plain form, as a written record gets it.
PLAIN_FLAG = {ord("D"): ord("*"), ord("E"): ord(" ")}


def expected_product_bytes(directory, before, wextar, matches):
    """The product table as the job must leave it: `before` byte for byte,
    but for WEXTAR of each matched record (and its deletion flag, written in
    its plain form)."""
    fields = dbfread.DBF(str(directory / "as.dbf")).fields
    offset = 1
    for f in fields:
        if f.name == "WEXTAR":
            width = f.length
            break
        offset += f.length
    hlen, rlen = struct.unpack_from("<HH", before, 8)
    out = bytearray(before)
    for number, (value, matched) in enumerate(zip(wextar, matches)):
        if matched:
            at = hlen + number * rlen
            out[at] = PLAIN_FLAG.get(out[at], out[at])
            out[at + offset:at + offset + width] = value.encode("ascii").ljust(width)
    return bytes(out)


def check_run(binary, directory):
    before = (directory / "as.dbf").read_bytes()
    expected, hits, misses, matches = expected_matching(directory)
    expected_bytes = expected_product_bytes(directory, before, expected, matches)
    code, out = run_job(binary, directory)
    assert code == 0, out
    assert f"Trafionych:{str6(hits)}" in out
    assert f"NIEtrafone:{str6(misses)}" in out
    after = (directory / "as.dbf").read_bytes()
    # The header, last-update date and record count included, is unchanged
    # to the byte, and so is the file's length.
    hlen = header_length(directory / "as.dbf")
    assert after[:hlen] == before[:hlen]
    assert len(after) == len(before)
    got = [(r["WEXTAR"] or "").rstrip() for r in all_records(directory / "as.dbf")]
    assert got == expected
    assert deletion_flags(directory / "as.dbf") == deletion_flags_from(before, hlen)
    # Every other byte, of every field of every record and of the end of
    # the file, is as it was.
    differing = [i for i, (a, b) in enumerate(zip(after, expected_bytes)) if a != b]
    assert not differing, f"{len(differing)} bytes differ, the first at offset {differing[0]}"
    # The working copy's index: one key per correspondence row.
    ntx = (directory / "pkwiucn.ntx").read_bytes()
    signature, version, root, free = struct.unpack_from("<HHII", ntx, 0)
    assert (signature, version, free) == (6, 1, 0)
    assert ntx[22:48] == b"pkwiu_2015+STR(RECNO(),6)\x00"
    return after, out, hits, misses


def deletion_flags_from(data, hlen):
    rlen = struct.unpack_from("<H", data, 10)[0]
    count = (len(data) - hlen) // rlen
    return [data[hlen + i * rlen:hlen + i * rlen + 1] == b"*" for i in range(count)]


def test_demo_tables_twice(binary, tmp_path):
    for name in ("pkwiu_cn.dbf", "as.dbf"):
        shutil.copy(EXAMPLES / name, tmp_path / name)
    first, out1, hits, misses = check_run(binary, tmp_path)
    assert hits > 0 and misses > 0
    assert (tmp_path / "pkwiu_cn.dbf").read_bytes() == (EXAMPLES / "pkwiu_cn.dbf").read_bytes()
    second, out2, _, _ = check_run(binary, tmp_path)
    assert second == first
    assert out2 == out1


def test_real_tables(binary, tmp_path):
    for name in ("pkwiu_cn.dbf", "as.dbf"):
        shutil.copy(REALDATA / name, tmp_path / name)
        (tmp_path / name).chmod(0o644)
    _, _, hits, misses = check_run(binary, tmp_path)
    assert hits + misses == len(deletion_flags(tmp_path / "as.dbf"))
