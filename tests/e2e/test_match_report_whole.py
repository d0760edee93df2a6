"""The match report is whole or nothing: its file takes the place of FILE
only when the run ends normally. A cancel while the job matches and a
failure report leave FILE as it was and no temporary file behind; a FILE
that cannot be created ends the run at once, before any table is opened,
with a message on the error output and exit code 2; so does an option the
job cannot take.
"""
import random

import pytest

from dbf_bytes import dbf_bytes, write_dbf
from job_tables import write_job_tables
from processes import run_detached, start_detached
from target import BREAK_SIGNAL
from test_cancel_while_working import wait_until_matching

EARLIER = b"an earlier report\r\n"


def state(directory):
    """Every file in the directory with its bytes."""
    return {p.name: p.read_bytes() if p.is_file() else None for p in sorted(directory.iterdir())}


def temporary_files(directory):
    return sorted(p.name for p in directory.iterdir() if p.name.endswith(".tmp"))


@pytest.fixture(scope="module")
def large_tables():
    """Enough products that matching takes a while: half of them fail all
    ten seeks."""
    rng = random.Random(20)
    codes = rng.sample(range(10000, 99999), 1000)
    corr = dbf_bytes([("PKWIU_2015", 12), ("CN_2016", 12)], [(str(c), str(c * 7)) for c in codes])
    products = [(f"P{n}", str(rng.choice(codes)) if n % 2 == 0 else f"0{rng.randrange(10**9):09}", "")
                for n in range(150_000)]
    return corr, dbf_bytes([("INDEKS", 8), ("PKWIU", 14), ("WEXTAR", 10)], products)


def test_a_cancel_while_matching_leaves_the_earlier_report_and_no_temporary_file(binary, tmp_path, large_tables):
    (tmp_path / "pkwiu_cn.dbf").write_bytes(large_tables[0])
    (tmp_path / "as.dbf").write_bytes(large_tables[1])
    (tmp_path / "report.csv").write_bytes(EARLIER)
    proc = start_detached([binary, "--report", "report.csv"], tmp_path)
    try:
        wait_until_matching(tmp_path)
        proc.send_signal(BREAK_SIGNAL)
        out, err = proc.communicate(timeout=60)
    finally:
        if proc.poll() is None:
            proc.kill()
    assert proc.returncode == 0
    assert b"Trafionych:" not in out
    assert b"Cancelled at: " in err
    assert (tmp_path / "report.csv").read_bytes() == EARLIER
    assert temporary_files(tmp_path) == []


def test_a_failure_report_leaves_no_report_and_no_temporary_file(binary, tmp_path):
    # A product table without WEXTAR: the first hit fails, and without a
    # terminal the failure goes straight to its report.
    write_job_tables(tmp_path, product_fields=[("INDEKS", 15), ("PKWIU", 14)],
                     product_rows=[("P1", "07.10.10.0"), ("P2", "99")])
    for args in (["--report", "r.csv"], ["--report", "r.csv", "--dry-run"]):
        result = run_detached([binary, *args], tmp_path, timeout=60)
        assert result.returncode == 1
        assert b"Variable does not exist" in result.stdout
        assert not (tmp_path / "r.csv").exists()
        assert temporary_files(tmp_path) == []
        assert (tmp_path / "error.log").exists()
        (tmp_path / "error.log").unlink()


@pytest.mark.parametrize("args, message", [
    (["--report", "no such folder/report.csv"], "cnmapper: cannot create the report no such folder/report.csv: "),
    (["--report=folder"], "cnmapper: cannot create the report folder: "),
    (["--report", "as.dbf"], "cnmapper: the report cannot be written to as.dbf, one of the job's own files\n"),
    (["--report"], "cnmapper: --report needs a value\n"),
    (["--report", "r.csv", "--codepage=850"], "cnmapper: unknown code page 850 (852, 1250, 437, 1252 or mazovia)\n"),
])
def test_a_report_that_cannot_be_made_ends_the_run_before_any_table_is_touched(binary, tmp_path, args, message):
    write_job_tables(tmp_path)
    (tmp_path / "folder").mkdir()
    before = state(tmp_path)
    result = run_detached([binary, *args], tmp_path, timeout=30)
    assert result.returncode == 2
    assert result.stdout == b""
    err = result.stderr.decode("utf-8", errors="replace")
    assert err.startswith(message) and err.endswith("\n") and err.count("\n") == 1, err
    assert len(err) > len(message) or message.endswith("\n")  # the system's reason follows
    assert state(tmp_path) == before  # no working copy, no index, no error log
