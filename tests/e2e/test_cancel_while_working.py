"""Cancelling the job while it matches products: Alt+C in a terminal,
SIGINT and SIGTERM without one. The run ends at once with the
"Cancelled at: " lines and exit code 0, prints no result lines, and leaves
both tables closed and readable, every product record either as it was or
as the job makes it.

The product table is large enough that matching takes a good while (half
the products fail all ten seeks); the cancel is sent as soon as the job's
index is complete on disk, which is when matching begins.

A cancel at a chosen point: once the result lines are out the job waits
for a key, every product matched and written back, with the last changed
records (far more than the 64 KB the write-behind run holds) not yet sent
to the file. The cancel then must leave exactly as many changed records
as the job counted hits.
"""
import random
import signal
import struct
import time

import dbfread
import pytest

from dbf_bytes import dbf_bytes
from processes import read_until, start_detached
from target import BREAK_SIGNAL, NO_STOP_SIGNALS, linux_only

PRODUCTS = 150_000
CORRESPONDENCE = 1_000
CORRESPONDENCE_FIELDS = [("PKWIU_2015", 12), ("CN_2016", 12)]
PRODUCT_FIELDS = [("INDEKS", 8), ("PKWIU", 14), ("WEXTAR", 10)]
WEXTAR_OFFSET = 1 + 8 + 14  # after the flag, INDEKS and PKWIU
MATCHING_LINES = range(29, 54)  # the source lines of the job's matching loop
KEY_WAIT_LINE = 60  # the job's wait for a key after the result lines


@pytest.fixture(scope="module")
def tables():
    """The bytes of both tables, and what WEXTAR of each product becomes:
    even products start with a correspondence code (five digits, one row
    each) and get its CN code; odd ones start with 0, which no code does."""
    rng = random.Random(20240115)
    codes = rng.sample(range(10000, 99999), CORRESPONDENCE)
    rows = [(f"{c // 1000}.{c // 10 % 100:02}.{c % 10}", f"{2000 + i:04} {i % 100:02} 00")
            for i, c in enumerate(codes)]
    cn_of = {str(c): f"{2000 + i:04}{i % 100:02}00" for i, c in enumerate(codes)}
    products, after = [], []
    for n in range(PRODUCTS):
        if n % 2 == 0:
            code = str(rng.choice(codes))
            products.append((f"P{n}", f"{code[:2]}.{code[2:4]}.{code[4:]}{rng.randrange(10**4):04}", ""))
            after.append(cn_of[code])
        else:
            products.append((f"P{n}", f"0{rng.randrange(10**9):09}", ""))
            after.append("")
    return (dbf_bytes(CORRESPONDENCE_FIELDS, rows), dbf_bytes(PRODUCT_FIELDS, products), after)


@pytest.fixture
def workdir(tmp_path, tables):
    correspondence, products, _ = tables
    (tmp_path / "pkwiu_cn.dbf").write_bytes(correspondence)
    (tmp_path / "as.dbf").write_bytes(products)
    return tmp_path


def index_complete(directory):
    """The job's index carries its header (version 1): it is built, and the
    job goes on to match."""
    try:
        with open(directory / "pkwiucn.ntx", "rb") as f:
            head = f.read(4)
    except FileNotFoundError:
        return False
    return len(head) == 4 and struct.unpack_from("<H", head, 2)[0] == 1


def wait_until_matching(directory, pump=lambda: time.sleep(0.01), timeout=60.0):
    deadline = time.monotonic() + timeout
    while not index_complete(directory):
        assert time.monotonic() < deadline, "the job's index was never completed"
        pump()


def check_cancel_lines(lines, where=MATCHING_LINES):
    """The cancel lines: the running operation, then the callers out to
    MAIN, which stands where the cancel was meant to find it (by default
    in its matching loop)."""
    first = next(i for i, line in enumerate(lines) if line.startswith("Cancelled at: "))
    main = next(line for line in lines[first:] if line.startswith("MAIN ("))
    assert int(main[len("MAIN ("):-1]) in where, lines[first:]


def changed_records(directory, tables):
    """How many product records the job changed, all of them as it makes
    them (each record either as before the run or as the job makes it)."""
    _, before, after = tables
    data = (directory / "as.dbf").read_bytes()
    assert len(data) == len(before)
    hlen, rlen = struct.unpack_from("<HH", before, 8)
    changed = 0
    for n, value in enumerate(after):
        at = hlen + n * rlen
        record, original = data[at:at + rlen], before[at:at + rlen]
        if record != original:
            made = original[:WEXTAR_OFFSET] + value.encode("ascii").ljust(10) + original[WEXTAR_OFFSET + 10:]
            assert value and record == made, f"product {n + 1}: {record!r}"
            changed += 1
    return changed


def hit_count(lines):
    line = next(line for line in lines if line.startswith("Trafionych:"))
    return int(line[len("Trafionych:"):])


def check_tables(directory, tables):
    """Both tables as an outside reader sees them, and the product table's
    bytes: each record as before the run or as the job makes it."""
    correspondence_before, before, after = tables
    copy = list(dbfread.DBF(str(directory / "pkwiucn.dbf"), encoding="cp852"))
    source = list(dbfread.DBF(str(directory / "pkwiu_cn.dbf"), encoding="cp852"))
    assert len(copy) == CORRESPONDENCE
    for c, s in zip(copy, source):
        assert c["PKWIU_2015"] == "".join(ch for ch in s["PKWIU_2015"] if ch.isdigit())
        assert c["CN_2016"] == "".join(ch for ch in s["CN_2016"] if ch.isdigit())
    assert (directory / "pkwiu_cn.dbf").read_bytes() == correspondence_before

    products = list(dbfread.DBF(str(directory / "as.dbf"), encoding="cp852"))
    assert len(products) == PRODUCTS
    data = (directory / "as.dbf").read_bytes()
    assert len(data) == len(before)
    hlen, rlen = struct.unpack_from("<HH", before, 8)
    assert data[:hlen] == before[:hlen]
    assert data[-1:] == before[-1:]
    changed = unchanged = 0
    for n, value in enumerate(after):
        at = hlen + n * rlen
        record, original = data[at:at + rlen], before[at:at + rlen]
        made = original[:WEXTAR_OFFSET] + value.encode("ascii").ljust(10) + original[WEXTAR_OFFSET + 10:]
        assert record in (original, made), f"product {n + 1}: {record!r}"
        if value:
            changed += record == made
            unchanged += record == original
    assert unchanged > 0  # cancelled before the last match
    assert [p["WEXTAR"] for p in products[:2 * changed:2]] == after[:2 * changed:2]


@pytest.mark.parametrize("sig", [signal.SIGINT, pytest.param(signal.SIGTERM, marks=linux_only(NO_STOP_SIGNALS))])
def test_a_break_signal_while_matching_cancels_the_run(binary, workdir, tables, sig):
    proc = start_detached([binary], workdir)
    try:
        wait_until_matching(workdir)
        proc.send_signal(sig)
        out, err = proc.communicate(timeout=60)
    finally:
        if proc.poll() is None:
            proc.kill()
    assert proc.returncode == 0
    assert b"Trafionych:" not in out and b"NIEtrafone:" not in out
    check_cancel_lines(err.decode("latin-1").splitlines())
    assert not (workdir / "error.log").exists()
    check_tables(workdir, tables)


def test_alt_c_while_matching_cancels_the_run(term, binary, workdir, tables):
    s = term([binary], rows=24, cols=80, cwd=str(workdir))
    wait_until_matching(workdir, pump=s.pump)
    s.send("\x1bc")
    assert s.wait_exit(timeout=60) == 0
    lines = s.lines()
    assert not any(line.startswith(("Trafionych:", "NIEtrafone:")) for line in lines)
    check_cancel_lines(lines)
    assert not (workdir / "error.log").exists()
    check_tables(workdir, tables)


def test_a_break_signal_in_the_final_key_wait_leaves_every_hit_written(binary, workdir, tables):
    proc = start_detached([binary], workdir)
    try:
        out = read_until(proc, b"NIEtrafone:", timeout=120)
        proc.send_signal(BREAK_SIGNAL)
        rest, err = proc.communicate(timeout=60)
    finally:
        if proc.poll() is None:
            proc.kill()
    assert proc.returncode == 0
    hits = hit_count((out + rest).decode("latin-1").splitlines())
    assert hits == PRODUCTS // 2
    check_cancel_lines(err.decode("latin-1").splitlines(), where=[KEY_WAIT_LINE])
    assert changed_records(workdir, tables) == hits


def test_alt_c_in_the_final_key_wait_leaves_every_hit_written(term, binary, workdir, tables):
    s = term([binary], rows=24, cols=80, cwd=str(workdir))
    s.wait_text("NIEtrafone:", timeout=120)
    s.send("\x1bc")
    assert s.wait_exit(timeout=60) == 0
    lines = s.lines()
    hits = hit_count(lines)
    assert hits == PRODUCTS // 2
    check_cancel_lines(lines, where=[KEY_WAIT_LINE])
    assert changed_records(workdir, tables) == hits
