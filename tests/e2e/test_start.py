"""The binary starts and ends as a whole process."""
import subprocess

import pytest

from processes import run_detached


def test_runs_without_terminal_and_exits_with_a_code(binary, tmp_path):
    # An empty folder: the first table is missing, which is reported on
    # standard output (no terminal, no box) and ends the run with code 1.
    result = run_detached([binary], tmp_path, timeout=60)
    assert result.returncode == 1
    assert b"Error DBFNTX/1001  Open error: pkwiu_cn.dbf (DOS Error 2)" in result.stdout
    assert (tmp_path / "error.log").exists()


def test_a_program_started_on_the_terminal_of_the_test_run_is_refused(tmp_path):
    # The guard of conftest.py: without it, such a test passes on CI and
    # fails at an interactive terminal.
    for kwargs in ({}, {"stdin": subprocess.DEVNULL}, {"start_new_session": True}):
        with pytest.raises(AssertionError, match="would share the terminal"):
            subprocess.run(["true"], cwd=tmp_path, **kwargs)
