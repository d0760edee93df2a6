"""The Windows build against the Linux build, run side by side on the same
input: the same table and index bytes, the same failure box cell for cell,
the same error log apart from the lines that name the platform. Runs with
the Windows build (CNMAPPER naming it) when the Linux binary is built too
(CNMAPPER_LINUX, else build/release/cnmapper)."""
import os
import pathlib
import shutil

import pytest

from job_tables import write_job_tables
from pty_screen import PtyScreen
from target import WINDOWS

ROOT = pathlib.Path(__file__).resolve().parents[2]
LINUX = os.environ.get("CNMAPPER_LINUX", str(ROOT / "build" / "release" / "cnmapper"))

pytestmark = pytest.mark.skipif(not WINDOWS or not os.access(LINUX, os.X_OK),
                                reason="needs the Windows build under test and the Linux binary beside it")

# Error log lines that describe the machine and the moment, not the failure.
PLATFORM_LINES = ("Date ............: ", "Time ............: ", "Available Memory : ", "Application      : ",
                  "Operating System : ", "Compiler         : ")


def run_in_terminal(argv, cwd, keys_after=None, until="NIEtrafone:"):
    s = PtyScreen(argv, rows=24, cols=80, cwd=str(cwd))
    try:
        s.wait_text(until, timeout=60)
        return s
    except BaseException:
        s.close()
        raise


def job_directory(base, name):
    d = base / name
    d.mkdir()
    for table in ("pkwiu_cn.dbf", "as.dbf"):
        shutil.copy(ROOT / "examples" / table, d / table)
    return d


def without_header_date(data):
    """A table's bytes with its last-update date (bytes 1 to 3) blanked."""
    return data[:1] + b"\0\0\0" + data[4:]


def test_the_job_writes_the_same_bytes_as_the_linux_build(binary, tmp_path):
    results = {}
    for name, program in (("linux", LINUX), ("windows", binary)):
        d = job_directory(tmp_path, name)
        s = run_in_terminal([program], d)
        s.wait_for(lambda x: x.cursor() == (3, 0), what="cursor on row 3")
        results[name] = s.lines()[:3]
        s.send(" ")
        assert s.wait_exit() == 0
        s.close()
    assert results["windows"] == results["linux"]
    assert results["windows"][0] == "" and results["windows"][1].startswith("Trafionych:")
    assert results["windows"][2].startswith("NIEtrafone:")
    for table in ("as.dbf", "pkwiucn.dbf"):
        linux = (tmp_path / "linux" / table).read_bytes()
        windows = (tmp_path / "windows" / table).read_bytes()
        assert without_header_date(windows) == without_header_date(linux), table
    linux_index = (tmp_path / "linux" / "pkwiucn.ntx").read_bytes()
    assert (tmp_path / "windows" / "pkwiucn.ntx").read_bytes() == linux_index


def cells(s):
    """Every cell of the screen: character, colours, brightness. Wine's
    console shows the standard colour (white on black, attribute 7) in the
    terminal's default colours, which are white on black here too."""
    def cell(c):
        return (c.data, "white" if c.fg == "default" else c.fg, "black" if c.bg == "default" else c.bg, c.bold)
    return [[cell(s.cell(r, col)) for col in range(s.cols)] for r in range(s.rows)]


def test_the_failure_box_and_the_error_log_match_the_linux_build(binary, tmp_path):
    screens, logs = {}, {}
    for name, program in (("linux", LINUX), ("windows", binary)):
        d = tmp_path / name
        d.mkdir()
        write_job_tables(d, products=False)
        s = run_in_terminal([program], d, until="(DOS Error 2)")
        s.wait_for(lambda x: x.cell(13, 27).bg == "blue" and "└" in x.line(14), what="the whole box")
        screens[name] = (cells(s), s.cursor_hidden())
        s.send("q")
        assert s.wait_exit() == 1
        screens[name + " report"] = s.lines()
        s.close()
        logs[name] = (d / "error.log").read_bytes().decode("latin-1").split("\r\n")
    assert screens["windows"] == screens["linux"]
    assert screens["windows report"] == screens["linux report"]
    differing = [(w, l) for w, l in zip(logs["windows"], logs["linux"]) if w != l]
    assert len(logs["windows"]) == len(logs["linux"])
    assert all(w.startswith(PLATFORM_LINES) and l[:19] == w[:19] for w, l in differing), differing
    assert any(w.startswith("Operating System : Windows") for w, _ in differing)
