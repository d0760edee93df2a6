"""The failure report of the real binary in a pseudo-terminal, read back
through a terminal emulator: the message box, its keys, and what each
choice leads to (retry, default, quit with report lines, error.log and
exit code 1)."""
import fcntl
import os
import struct
import time

import dbfread
import pytest

from dbf_bytes import write_dbf
from job_tables import PRODUCT_FIELDS, PRODUCT_ROWS, write_job_tables
from pty_screen import PtyScreen
from target import LINUX_FILE_LOCKS, NO_MOUSE, linux_only

OPEN_ERROR = "Error DBFNTX/1001  Open error: as.dbf"
OS_TEXT = "(DOS Error 2)"
RIGHT = "\x1b[C"
ESC = "\x1b"

# The box for the open error on a 24 x 80 screen (MAXROW 23, MAXCOL 79):
# two lines of 37 and 13 characters, buttons " Quit ", " Retry ", " Default ".
# width = 37 + 2 = 39; top = int((23 - 6) / 2 + 0.5) = 9; left = int((79 - 41) / 2 + 0.5) = 19
TOP, LEFT, BOTTOM, RIGHT_COL = 9, 19, 14, 59
BUTTON_ROW = 13
BUTTONS = {"Quit": 26, "Retry": 34, "Default": 43}


@pytest.fixture
def run_job(binary, tmp_path):
    screens = []

    def start(**kw):
        s = PtyScreen([binary], rows=24, cols=80, cwd=str(tmp_path), **kw)
        screens.append(s)
        return s

    yield start
    for s in screens:
        s.close()


def box_text(s):
    return [s.line(r)[LEFT:RIGHT_COL + 1] for r in range(TOP, BOTTOM + 1)]


def current_button(s):
    """The button drawn in the highlight colour (bright white on blue), or
    None while the box is not (completely) on the screen."""
    on_blue = [name for name, col in BUTTONS.items() if s.cell(BUTTON_ROW, col + 1).bg == "blue"]
    return on_blue[0] if len(on_blue) == 1 else None


def wait_box(s, text):
    """Waits until the box with `text` is drawn whole: its highlighted
    button and its bottom frame are the last things to arrive."""
    def drawn(x):
        lines = x.lines()
        row = next((r for r, l in enumerate(lines) if text in l), None)
        if row is None:
            return False
        below = lines[row:]
        return any("└" in l for l in below) and any(
            x.cell(r, c).bg == "blue" for r in range(row, len(lines)) for c in range(x.cols))
    s.wait_for(drawn, what=f"box with {text!r}")


def counters(s):
    lines = s.lines()
    return (next((l for l in lines if l.startswith("Trafionych:")), None),
            next((l for l in lines if l.startswith("NIEtrafone:")), None))


def wait_counters(s, expected):
    s.wait_for(lambda x: counters(x) == expected, what=f"counters {expected}")


def finish_key_wait(s):
    s.wait_text("NIEtrafone:")
    s.send(" ")
    return s.wait_exit()


def test_missing_table_shows_the_box_with_centred_lines_and_three_buttons(run_job, tmp_path):
    write_job_tables(tmp_path, products=False)
    s = run_job()
    wait_box(s, OPEN_ERROR)
    assert box_text(s) == [
        "┌" + "─" * 39 + "┐",
        "│ " + OPEN_ERROR + " │",                 # 37 characters from column 21
        "│" + " " * 13 + OS_TEXT + " " * 13 + "│",  # 13 characters from column 33
        "│" + " " * 39 + "│",
        "│       Quit    Retry    Default        │",
        "└" + "─" * 39 + "┘",
    ]
    assert s.line(TOP + 1).index(OPEN_ERROR) == 21
    assert s.line(TOP + 2).index(OS_TEXT) == 33
    for name, col in BUTTONS.items():
        assert s.line(BUTTON_ROW)[col:col + len(name) + 2] == f" {name} "
    assert s.cell(TOP, LEFT).bg == "red" and s.cell(TOP + 1, 21).bg == "red"
    assert current_button(s) == "Quit"
    assert s.cursor_hidden()
    s.send("q")
    assert s.wait_exit() == 1


def test_esc_shows_the_box_again_from_its_first_button(run_job, tmp_path):
    write_job_tables(tmp_path, products=False)
    s = run_job()
    wait_box(s, OPEN_ERROR)
    s.send(RIGHT)
    s.wait_for(lambda x: current_button(x) == "Retry", what="Retry highlighted")
    s.send(ESC)
    s.wait_for(lambda x: current_button(x) == "Quit", what="box shown again")
    assert OPEN_ERROR in s.line(TOP + 1) and OS_TEXT in s.line(TOP + 2)
    assert s.child.isalive()
    s.send("\r")  # Enter on the first button: Quit
    assert s.wait_exit() == 1


def test_retry_after_the_table_is_put_in_place_completes_the_job(run_job, tmp_path):
    write_job_tables(tmp_path, products=False)
    s = run_job()
    wait_box(s, OPEN_ERROR)
    write_dbf(tmp_path / "as.dbf", PRODUCT_FIELDS, PRODUCT_ROWS)
    s.send(RIGHT + "\r")
    wait_counters(s, ("Trafionych:     2", "NIEtrafone:     1"))
    assert OPEN_ERROR not in "\n".join(s.lines())  # the box is gone, the screen restored
    assert finish_key_wait(s) == 0
    products = list(dbfread.DBF(str(tmp_path / "as.dbf"), encoding="latin-1"))
    assert [p["WEXTAR"] for p in products] == ["26011100", "26030000", ""]
    assert not (tmp_path / "error.log").exists()


def sgr_mouse(row, col, button=0, release=False):
    """A mouse record at a 0-based cell as an xterm in SGR mouse mode sends
    it: button 0 is the left one, 35 a move with no button held."""
    return f"\x1b[<{button};{col + 1};{row + 1}{'m' if release else 'M'}"


def still_running_after(s, seconds):
    """Reads the screen for `seconds`; whether the program is still running
    then. Far shorter than the final ten-second wait."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        s.pump(0.1)
    return s.child.isalive()


@linux_only(NO_MOUSE)
def test_a_mouse_click_on_retry_goes_on_and_no_mouse_record_ends_the_final_wait(run_job, tmp_path):
    write_job_tables(tmp_path, products=False)
    s = run_job()
    wait_box(s, OPEN_ERROR)
    write_dbf(tmp_path / "as.dbf", PRODUCT_FIELDS, PRODUCT_ROWS)
    row, col = BUTTON_ROW, BUTTONS["Retry"] + 2
    s.send(sgr_mouse(row, col) + sgr_mouse(row, col, release=True))  # press and release in one read
    wait_counters(s, ("Trafionych:     2", "NIEtrafone:     1"))
    assert still_running_after(s, 1.5), "the release of the click ended the wait for a key"
    # Nor does a click, a move or the wheel during the wait.
    s.send(sgr_mouse(5, 5) + sgr_mouse(5, 5, release=True) + sgr_mouse(6, 7, button=35)
           + sgr_mouse(6, 7, button=64))
    assert still_running_after(s, 1.0), "a mouse record ended the wait for a key"
    assert finish_key_wait(s) == 0
    products = list(dbfread.DBF(str(tmp_path / "as.dbf"), encoding="latin-1"))
    assert [p["WEXTAR"] for p in products] == ["26011100", "26030000", ""]
    assert not (tmp_path / "error.log").exists()


def test_default_goes_on_with_both_counters_zero(run_job, tmp_path):
    write_job_tables(tmp_path, products=False)
    s = run_job()
    wait_box(s, OPEN_ERROR)
    s.send("d")
    wait_counters(s, ("Trafionych:     0", "NIEtrafone:     0"))
    assert finish_key_wait(s) == 0
    assert not (tmp_path / "as.dbf").exists()


def test_quit_reports_writes_the_log_and_exits_with_one_leaving_the_copy_intact(run_job, tmp_path):
    write_job_tables(tmp_path, products=False)
    s = run_job()
    wait_box(s, OPEN_ERROR)
    s.send("\r")
    assert s.wait_exit() == 1

    lines = s.lines()
    report = lines.index(OPEN_ERROR + " " + OS_TEXT)
    assert lines[report + 1] == ""
    assert lines[report + 2].startswith("Error at ...: ") and lines[report + 2].endswith(") in Module:")
    called = [l for l in lines[report + 3:] if l.startswith("Called from : ")]
    assert "Called from : MAIN(28) in Module: job.cpp" in called

    log = (tmp_path / "error.log").read_bytes()
    assert log.startswith(b"*" * 31 + b" Error log file " + b"*" * 32 + b"\r\n")
    assert log.count(b"\n") == log.count(b"\r\n")
    text = log.decode("latin-1")
    assert "Work Area No ....: 1\r\nAlias ...........: PKWIUCN\r\n" in text
    assert "Work Area No ....: 2" not in text
    assert "Index Order .....: 1\r\nActive Key ......: pkwiu_2015+STR(RECNO(),6)\r\n" in text
    assert "Involved File ...: as.dbf\r\nDos Error Code ..: 2\r\n" in text
    assert "Current Area ....:2\r\n" in text
    assert "MAIN                  :      28 in Module: job.cpp\r\n" in text
    assert "|" + OPEN_ERROR + " " + OS_TEXT in text  # the screen dump

    # The working copy and its index were closed whole by the shutdown.
    copy = dbfread.DBF(str(tmp_path / "pkwiucn.dbf"), encoding="latin-1")
    rows = list(copy)
    assert [(r["PKWIU_2015"], r["CN_2016"]) for r in rows] == [
        ("0710100", "26011100"), ("072911", "26030000"), ("011111", "10011100")]
    raw = (tmp_path / "pkwiucn.dbf").read_bytes()
    count, header, record = struct.unpack_from("<IHH", raw, 4)
    assert count == 3 and len(raw) in (header + count * record, header + count * record + 1)
    index = (tmp_path / "pkwiucn.ntx").read_bytes()
    assert len(index) > 0 and len(index) % 1024 == 0
    assert b"pkwiu_2015+STR(RECNO(),6)" in index[:300]


def _hold_exclusively(path):
    """Opens path and takes the whole-file write lock the engine's exclusive open takes."""
    fd = os.open(path, os.O_RDWR)
    lock = struct.pack("hhqqi4x", fcntl.F_WRLCK, os.SEEK_SET, 0, 0, 0)
    fcntl.fcntl(fd, fcntl.F_OFD_SETLK, lock)
    return fd


@linux_only(LINUX_FILE_LOCKS)
def test_table_held_by_another_process_is_given_up_quietly(run_job, tmp_path):
    write_job_tables(tmp_path)
    before = (tmp_path / "as.dbf").read_bytes()
    fd = _hold_exclusively(str(tmp_path / "as.dbf"))
    try:
        s = run_job()
        wait_counters(s, ("Trafionych:     0", "NIEtrafone:     0"))
        assert not any("Error" in l for l in s.lines())
        assert finish_key_wait(s) == 0
    finally:
        os.close(fd)
    assert (tmp_path / "as.dbf").read_bytes() == before
    assert not (tmp_path / "error.log").exists()


def test_a_product_table_another_run_holds_is_given_up_quietly(binary, run_job, tmp_path):
    # Both builds. The first run holds its product table open exclusively
    # while it waits for its key (a file lock on Linux, the share mode on
    # Windows). A second run in another folder, whose as.dbf is a link to
    # the same file, is refused the open with code 32 and gives the table up
    # without a box: it matches nothing, changes nothing, writes no log.
    write_job_tables(tmp_path)
    first = run_job()
    wait_counters(first, ("Trafionych:     2", "NIEtrafone:     1"))
    held = (tmp_path / "as.dbf").read_bytes()
    other = tmp_path / "other"
    other.mkdir()
    write_job_tables(other, products=False)
    (other / "as.dbf").symlink_to(tmp_path / "as.dbf")
    second = PtyScreen([binary], rows=24, cols=80, cwd=str(other))
    try:
        wait_counters(second, ("Trafionych:     0", "NIEtrafone:     0"))
        assert not any("Error" in l for l in second.lines())
        assert finish_key_wait(second) == 0
    finally:
        second.close()
    assert (tmp_path / "as.dbf").read_bytes() == held
    assert (other / "pkwiucn.ntx").exists()  # the run went as far as the product table
    assert not (other / "error.log").exists()
    assert finish_key_wait(first) == 0


def test_a_folder_named_like_the_product_table_is_an_open_error(run_job, tmp_path):
    # Both builds: a folder is not a table, and not a table held by another
    # program either. The box of a failed open, with code 1.
    write_job_tables(tmp_path, products=False)
    (tmp_path / "as.dbf").mkdir()
    s = run_job()
    wait_box(s, OPEN_ERROR)
    assert "(DOS Error 1)" in "\n".join(s.lines())
    s.send("q")
    assert s.wait_exit() == 1
    assert b"Dos Error Code ..: 1\r\n" in (tmp_path / "error.log").read_bytes()
    assert (tmp_path / "as.dbf").is_dir()


def test_missing_product_field_offers_quit_and_retry(run_job, tmp_path):
    fields = [("INDEKS", "C", 15, 0), ("WEXTAR", "C", 10, 0)]
    write_job_tables(tmp_path, product_fields=fields, product_rows=[("P1", "")])
    s = run_job()
    message = "Error BASE/1003  Variable does not exist: PKWIU"
    wait_box(s, message)
    row = next(r for r, l in enumerate(s.lines()) if message in l)
    assert s.lines()[row + 2].split() == ["│", "Quit", "Retry", "│"]
    s.send("q")
    assert s.wait_exit() == 1
    assert message in s.lines()
    assert (tmp_path / "error.log").exists()


def test_numeric_product_code_offers_only_quit(run_job, tmp_path):
    fields = [("INDEKS", "C", 15, 0), ("PKWIU", "N", 10, 0), ("WEXTAR", "C", 10, 0)]
    write_job_tables(tmp_path, product_fields=fields, product_rows=[("P1", 1234, "")])
    s = run_job()
    wait_box(s, "Error BASE/1111  Argument error: LEN Arguments: (")
    lines = s.lines()
    row = next(r for r, l in enumerate(lines) if "Argument error: LEN" in l)
    # Longer than 58 characters: broken at the last blank within them.
    first = lines[row].strip("│ ")
    assert len(first) <= 58
    assert "Type: N Val:" in lines[row] + lines[row + 1]
    assert "1234)" in lines[row + 1]
    assert lines[row + 3].split() == ["│", "Quit", "│"]
    s.send(ESC)  # Esc keeps the box
    s.wait_for(lambda x: current_button_single(x, row + 3), what="box again")
    # The box looks the same before and after Esc; a key sent at once would
    # join the lone Esc as Alt+Space, so the next key waits past the time a
    # terminal takes to send the rest of an escape sequence.
    time.sleep(0.3)
    s.send(" ")
    assert s.wait_exit() == 1
    out = "\n".join(s.lines())
    assert "Error BASE/1111  Argument error: LEN Arguments: ( [ 1] = Type: N Val:" in out


def current_button_single(s, row):
    line = s.line(row)
    return " Quit " in line and s.cell(row, line.index(" Quit ") + 1).bg == "blue"


def buttons_below(s, row):
    """The buttons of the box whose message starts on `row`."""
    for line in s.lines()[row + 1:]:
        parts = line.split()
        if "Quit" in parts:
            return parts[1:-1]
    return None


CORRESPONDENCE_WITH = {
    "no PKWIU_2015": [("KOD", "C", 12, 0), ("CN_2016", "C", 12, 0)],
    "no CN_2016": [("PKWIU_2015", "C", 12, 0), ("KOD", "C", 12, 0)],
    "numeric PKWIU_2015": [("PKWIU_2015", "N", 12, 0), ("CN_2016", "C", 12, 0)],
    "numeric CN_2016": [("PKWIU_2015", "C", 12, 0), ("CN_2016", "N", 12, 0)],
}
GOOD_CORRESPONDENCE = [("PKWIU_2015", "C", 12, 0), ("CN_2016", "C", 12, 0)]


@pytest.mark.parametrize("fields, products, message, buttons, line", [
    (CORRESPONDENCE_WITH["no PKWIU_2015"], PRODUCT_FIELDS,
     "Error BASE/1003  Variable does not exist: PKWIU_2015", ["Quit", "Retry"], 15),
    (CORRESPONDENCE_WITH["no CN_2016"], PRODUCT_FIELDS,
     "Error BASE/1003  Variable does not exist: CN_2016", ["Quit", "Retry"], 16),
    (CORRESPONDENCE_WITH["numeric PKWIU_2015"], PRODUCT_FIELDS,
     "Error BASE/1111  Argument error: LEN Arguments: (", ["Quit"], 15),
    (CORRESPONDENCE_WITH["numeric CN_2016"], PRODUCT_FIELDS,
     "Error BASE/1111  Argument error: LEN Arguments: (", ["Quit"], 16),
    (GOOD_CORRESPONDENCE, [("INDEKS", "C", 15, 0), ("PKWIU", "C", 14, 0)],
     "Error BASE/1003  Variable does not exist: WEXTAR", ["Quit", "Retry"], 37),
], ids=["no PKWIU_2015", "no CN_2016", "numeric PKWIU_2015", "numeric CN_2016", "no WEXTAR"])
def test_a_field_the_job_needs_missing_or_not_character(run_job, tmp_path, fields, products, message,
                                                         buttons, line):
    """The message, the choices the failure allows, and the job's source
    line in the report and in error.log."""
    numeric = {name for name, kind, _, _ in fields if kind == "N"}
    rows = [(7101, 26011100) if numeric == {"PKWIU_2015"} else ("07.10.10.0", 26011100)
            if numeric else ("07.10.10.0", "2601 11 00")]
    write_dbf(tmp_path / "pkwiu_cn.dbf", fields, rows)
    write_dbf(tmp_path / "as.dbf", products, [("P1", "07.10.10.0", "")])
    s = run_job()
    wait_box(s, message)
    row = next(r for r, l in enumerate(s.lines()) if message in l)
    assert buttons_below(s, row) == buttons
    s.send("q")
    assert s.wait_exit() == 1
    lines = s.lines()
    assert any(l.startswith(message) for l in lines)
    # MAIN is where the field was read or written, or the caller of CYFRY.
    main = f"MAIN({line}) in Module: job.cpp"
    assert f"Error at ...: {main}" in lines or f"Called from : {main}" in lines
    log = (tmp_path / "error.log").read_bytes().decode("latin-1")
    assert f"MAIN                  : {line:7d} in Module: job.cpp\r\n" in log


def test_a_second_instance_is_refused_through_the_share_mode(run_job, tmp_path):
    # The first run holds its tables open exclusively while it waits for its
    # key; a second run in the same directory cannot replace the working
    # copy the first one holds: sharing violation, OS code 32. No lock file
    # or lock of the program's own is involved, only the exclusive opens.
    write_job_tables(tmp_path)
    first = run_job()
    wait_counters(first, ("Trafionych:     2", "NIEtrafone:     1"))
    copy_before = (tmp_path / "pkwiucn.dbf").read_bytes()
    second = run_job()
    message = "Error DBFNTX/1004  Create error: pkwiucn.dbf"
    wait_box(second, message)
    assert "(DOS Error 32)" in "\n".join(second.lines())
    second.send("q")
    assert second.wait_exit() == 1
    assert message + " (DOS Error 32)" in second.lines()
    assert b"Dos Error Code ..: 32\r\n" in (tmp_path / "error.log").read_bytes()
    # The first run's tables were not touched; it ends as usual.
    assert (tmp_path / "pkwiucn.dbf").read_bytes() == copy_before
    assert finish_key_wait(first) == 0
    products = list(dbfread.DBF(str(tmp_path / "as.dbf"), encoding="latin-1"))
    assert [p["WEXTAR"] for p in products] == ["26011100", "26030000", ""]
