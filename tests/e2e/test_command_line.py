"""--help, -h and --version: answered on standard output before anything
else runs (no console, no terminal taken, no switch read, no file touched),
with exit code 0; every other argument keeps its meaning."""
import pathlib
import re

import pytest

from job_tables import write_job_tables
from processes import run_detached

ROOT = pathlib.Path(__file__).resolve().parents[2]
VERSION = re.search(r"project\(CNMapper VERSION (\S+)", (ROOT / "CMakeLists.txt").read_text()).group(1)

# What a user looks for in the usage text.
USAGE_WORDS = ["pkwiu_cn.dbf", "pkwiucn.dbf", "pkwiucn.ntx", "as.dbf", "WEXTAR", "error.log",
               "//INFO", "//STDERR", "//NOMOUSE", "//NOALERT", "TALLIS", "VORKEN", "--help", "-h", "--version",
               "--report", "--codepage", "--dry-run", "Exit status"]


def state(directory):
    """Every file in directory with its bytes and modification time."""
    return {p.name: (p.read_bytes(), p.stat().st_mtime_ns) for p in sorted(directory.iterdir())}


@pytest.fixture
def tables(tmp_path):
    """The job's two tables, and the working copy, index and error log of
    an earlier run: a run of the job would change all of them."""
    directory = tmp_path / "run"
    directory.mkdir()
    write_job_tables(directory)
    for name in ("pkwiucn.dbf", "pkwiucn.ntx", "error.log"):
        (directory / name).write_bytes(b"from an earlier run\n")
    return directory


def check_usage(text):
    assert text.startswith("Usage: cnmapper ")
    for word in USAGE_WORDS:
        assert word in text, word
    # One line per exit code, 0 and 1.
    assert re.search(r"^ +0 +\S", text, re.M) and re.search(r"^ +1 +\S", text, re.M)


@pytest.mark.parametrize("args, answer", [
    (["--help"], "usage"),
    (["-h"], "usage"),
    (["--version"], "version"),
    (["//INFO", "x", "-h"], "usage"),       # anywhere among the arguments
    (["--version", "--help"], "version"),   # the first request decides
])
def test_help_and_version_answer_and_touch_no_file(binary, tables, args, answer):
    before = state(tables)
    # A switch list that a run of the job would act on (//INFO writes to the
    # error output) is not even read.
    result = run_detached([binary, *args], tables, timeout=20, env={"TALLIS": "//INFO //STDERR"})
    assert result.returncode == 0
    assert result.stderr == b""
    out = result.stdout.decode()
    if answer == "version":
        assert out == f"CNMapper {VERSION}\n"
    else:
        check_usage(out)
    assert state(tables) == before


def test_help_at_a_terminal_leaves_the_screen_and_the_terminal_mode(term, binary, tables, tmp_path):
    before = state(tables)
    rc, mode_before, mode_after = (tmp_path / name for name in ("rc", "before", "after"))
    script = f"stty -g > {mode_before}; {binary} --help; echo $? > {rc}; stty -g > {mode_after}"
    s = term(["sh", "-c", script], rows=60, cols=80, cwd=str(tables), prefill="old text\r\n")
    assert s.wait_exit() == 0
    assert rc.read_text().strip() == "0"
    assert mode_before.read_text() == mode_after.read_text()
    lines = s.lines()
    assert lines[0] == "old text"  # the screen was not cleared
    assert lines[1].startswith("Usage: cnmapper ")
    check_usage("\n".join(lines[1:]) + "\n")
    assert state(tables) == before


def test_other_arguments_keep_their_meaning(binary, tmp_path):
    # None of these is a request: the job runs, fails for want of as.dbf and
    # reports it.
    write_job_tables(tmp_path, products=False)
    args = ["--helpme", "-help", "--HELP", "-H", "--help=1", "//help", "help", "-v", "--versions", "--"]
    result = run_detached([binary, *args], tmp_path, timeout=8)
    assert result.returncode == 1
    assert b"Error DBFNTX/1001  Open error: as.dbf (DOS Error 2)" in result.stdout
    assert b"Usage:" not in result.stdout
    assert (tmp_path / "pkwiucn.ntx").exists() and (tmp_path / "error.log").exists()
