"""The product table cut short by another program while the job reads it
through a view of the file (a lost page, as a disk error or a network file
whose server went away would give): the read that meets the lost part is
a failed read with the table's read error, reported as any failure is, and
the process lives on to write its log and close its tables. Nothing read
from the lost part is written: the file keeps the length it was cut to,
and every record it kept is as before the run or as the job makes it.

The cut is made while the job is stopped (SIGSTOP) just after it mapped
the product table, far ahead of the product it stands on; then it goes on.
On Linux the lost page is a bus error; under Wine the Windows build meets
it as an access violation inside its view.
"""
import os
import random
import signal
import struct
import time

from dbf_bytes import dbf_bytes
from processes import start_detached

PRODUCTS = 400_000
CORRESPONDENCE = 1_000
PRODUCT_FIELDS = [("INDEKS", 8), ("PKWIU", 14), ("WEXTAR", 10)]
WEXTAR_OFFSET = 1 + 8 + 14  # after the flag, INDEKS and PKWIU
KEPT = PRODUCTS * 3 // 4  # records the cut leaves whole; the next one is cut in two
RUN_SECONDS = 120


def make_tables(directory):
    """Both tables in `directory`; gives the product table's bytes and what
    WEXTAR of each product becomes (even products have a code the
    correspondence table holds, odd ones one no code begins)."""
    rng = random.Random(20240117)
    codes = rng.sample(range(10000, 99999), CORRESPONDENCE)
    rows = [(f"{c // 1000}.{c // 10 % 100:02}.{c % 10}", f"{2000 + i:04} {i % 100:02} 00")
            for i, c in enumerate(codes)]
    cn_of = {str(c): f"{2000 + i:04}{i % 100:02}00" for i, c in enumerate(codes)}
    products, after = [], []
    for n in range(PRODUCTS):
        if n % 2 == 0:
            code = str(rng.choice(codes))
            products.append((f"P{n}", f"{code[:2]}.{code[2:4]}.{code[4:]}", ""))
            after.append(cn_of[code])
        else:
            products.append((f"P{n}", f"0{rng.randrange(10**9):09}", ""))
            after.append("")
    (directory / "pkwiu_cn.dbf").write_bytes(dbf_bytes([("PKWIU_2015", 12), ("CN_2016", 12)], rows))
    before = dbf_bytes(PRODUCT_FIELDS, products)
    (directory / "as.dbf").write_bytes(before)
    return before, after


def maps_file(pid, path):
    """Whether the process has `path` mapped (its own mapping, or Wine's
    for the Windows program's view)."""
    try:
        with open(f"/proc/{pid}/maps") as f:
            return any(line.rstrip("\n").endswith(" " + path) for line in f)
    except OSError:
        return False


def test_a_table_cut_under_its_view_is_a_read_error_and_the_run_ends_cleanly(binary, tmp_path):
    before, after = make_tables(tmp_path)
    table = str(tmp_path / "as.dbf")
    header, length = struct.unpack_from("<HH", before, 8)
    cut = header + KEPT * length + 5
    with start_detached([binary], tmp_path) as proc:
        deadline = time.monotonic() + RUN_SECONDS
        while not maps_file(proc.pid, table):
            assert proc.poll() is None, "the job ended before it mapped the product table"
            assert time.monotonic() < deadline, "the product table was never mapped"
            time.sleep(0.001)
        os.kill(proc.pid, signal.SIGSTOP)
        try:
            os.truncate(table, cut)
        finally:
            os.kill(proc.pid, signal.SIGCONT)
        out, _ = proc.communicate(timeout=RUN_SECONDS)
    lines = out.decode("latin-1").splitlines()
    assert proc.returncode == 1, lines  # a failure report, not a signal
    assert any(line.startswith("Error DBFNTX/1010  Read error: as.dbf") for line in lines), lines
    assert not any(line.startswith("Trafionych:") for line in lines)
    assert (tmp_path / "error.log").read_bytes().startswith(b"*" * 31 + b" Error log file ")

    data = (tmp_path / "as.dbf").read_bytes()
    assert len(data) == cut
    assert data[:header] == before[:header]
    changed = 0
    for n in range(KEPT):
        at = header + n * length
        record, original = data[at:at + length], before[at:at + length]
        made = original[:WEXTAR_OFFSET] + after[n].encode("ascii").ljust(10) + original[WEXTAR_OFFSET + 10:]
        assert record in (original, made), f"product {n + 1}: {record!r}"
        changed += record != original
    assert changed > 0  # the job matched products before the cut
    assert data[header + KEPT * length:] == before[header + KEPT * length:cut]
