"""The real binary runs the job on a tiny data set: without a terminal the
two result lines go to standard output; in a pseudo-terminal they stand on
rows 1 and 2 of the cleared screen; the key wait, the cancel keys and the
terminal's mode behave as with the probe program."""
import time

import dbfread
import pytest

from dbf_bytes import write_dbf
from processes import read_until, start_detached
from target import BREAK_SIGNAL, WINDOWS

# Correspondence table: the product codes below match 4 times and miss
# twice (a deleted product is still visited).
CORRESPONDENCE = [
    ("07.10.10.0", "2601 11 00"),
    ("07.29.11", "2603 00 00"),
    ("10.11.11.0", "0201 10 00"),
]
PRODUCTS = [
    ("07.10.10.0", "", "26011100"),   # the whole code
    ("07.29.11.5", "", "26030000"),   # a shorter leading part
    ("99.99", "", ""),                # no leading digit in common
    ("", "", ""),                     # no digits at all
    ("10.11", "", "02011000"),        # a code shorter than the key
    ("07.29.11", "", "26030000"),     # deleted, still visited
]
RESULT = ["Trafionych:     4", "NIEtrafone:     2"]


@pytest.fixture
def data(tmp_path):
    write_dbf(tmp_path / "pkwiu_cn.dbf", [("PKWIU_2015", 12), ("CN_2016", 12)], CORRESPONDENCE)
    write_dbf(tmp_path / "as.dbf", [("PKWIU", 14), ("WEXTAR", 10)],
              [(p, w) for p, w, _ in PRODUCTS], deleted={5})
    return tmp_path


def check_products(directory):
    table = dbfread.DBF(str(directory / "as.dbf"), load=True, encoding="cp852")
    got = [r["WEXTAR"] for r in list(table.records) + list(table.deleted)]
    assert got == [w for _, _, w in PRODUCTS]


def test_without_a_terminal_the_result_lines_go_to_standard_output(binary, data):
    proc = start_detached([binary], data)
    try:
        out = read_until(proc, b"NIEtrafone:", timeout=60)
        proc.send_signal(BREAK_SIGNAL)  # spares the ten-second wait
        rest, err = proc.communicate(timeout=30)
    finally:
        if proc.poll() is None:
            proc.kill()
    assert (out + rest).decode() == "\n" + "\n".join(RESULT) + "\n"
    assert err.decode() == "\nCancelled at: INKEY (0)\nMAIN (60)\n"
    assert proc.returncode == 0
    check_products(data)


# Text on the terminal before the start, which the clear removes; Wine's
# console cannot know of it (its buffer starts blank), so the Windows build
# starts on an empty terminal.
OLD_TEXT = None if WINDOWS else "old text\r\n" * 11
# A key that ends the wait: Ctrl+C, which is just a key; under Wine a typed
# Ctrl+C is the console's Ctrl+C event, so another key stands in.
END_KEY = b"x" if WINDOWS else b"\x03"


def run_job(term, binary, data, wrapper=False):
    argv = ["sh", "-c", f"stty -g > before; {binary}; echo $? > rc; stty -g > after"] if wrapper else [binary]
    s = term(argv, rows=12, cols=50, cwd=str(data), prefill=OLD_TEXT)
    s.wait_text("NIEtrafone:", timeout=60)
    return s


def test_in_a_terminal_the_result_stands_on_rows_1_and_2(term, binary, data):
    s = run_job(term, binary, data, wrapper=True)
    s.wait_for(lambda s: s.cursor() == (3, 0), what="cursor on row 3")
    lines = s.lines()
    assert lines[0] == "" and lines[1:3] == RESULT
    assert all(line == "" for line in lines[3:]), s.dump()
    s.send(END_KEY)  # Ctrl+C is just a key: it ends the wait
    assert s.wait_exit() == 0
    assert (data / "rc").read_text().strip() == "0"
    assert (data / "before").read_text() == (data / "after").read_text()
    assert s.lines()[1:3] == RESULT
    check_products(data)


def test_a_key_typed_before_the_start_ends_the_wait_at_once(term, binary, data):
    s = term(["sh", "-c", f"sleep 2; exec {binary}"], rows=12, cols=50, cwd=str(data))
    s.send(b"x")  # waits in the terminal's queue while the job works
    began = time.monotonic()
    assert s.wait_exit(timeout=30) == 0
    assert time.monotonic() - began < 8  # the run did not sit out the ten seconds
    assert s.lines()[1:3] == RESULT


@pytest.mark.parametrize("how", ["alt-c", "SIGTERM"])
def test_cancel_during_the_key_wait_ends_with_code_0(term, binary, data, how):
    s = run_job(term, binary, data)
    if how == "alt-c":
        s.send(b"\x1bc")
    else:
        s.kill(BREAK_SIGNAL)
    assert s.wait_exit() == 0
    lines = s.lines()
    i = lines.index("Cancelled at: INKEY (0)")
    assert lines[i + 1] == "MAIN (60)"
    check_products(data)  # the tables were closed and written
