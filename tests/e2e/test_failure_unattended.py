"""A failing run without a terminal (cron, CI): no key can ever come, so
the message box does not wait; the report goes to standard output and to
error.log, and the run ends with exit code 1."""
import subprocess

from dbf_fixture_bytes import write_job_tables

# Far below the job's ten-second key wait: a run that waited for a key
# (or hung in the box) would be stopped by it.
HANG_GUARD_SECONDS = 8


def run_detached(binary, cwd, *args):
    # A new session has no controlling terminal, whatever runs the tests.
    return subprocess.run([binary, *args], cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
                          start_new_session=True, timeout=HANG_GUARD_SECONDS)


def test_failure_without_terminal_reports_and_exits_with_one(binary, tmp_path):
    write_job_tables(tmp_path, products=False)
    result = run_detached(binary, tmp_path)
    assert result.returncode == 1
    out = result.stdout.decode("latin-1").splitlines()
    report = out.index("Error DBFNTX/1001  Open error: as.dbf (DOS Error 2)")
    assert out[report + 1] == ""
    assert out[report + 2].startswith("Error at ...: ")
    assert "Called from : MAIN(28) in Module: job.cpp" in out[report + 3:]
    assert not any(line.startswith("Trafionych:") for line in out)
    log = (tmp_path / "error.log").read_bytes()
    assert log.startswith(b"*" * 31 + b" Error log file " + b"*" * 32 + b"\r\n")
    text = log.decode("latin-1")
    assert "Detailed Work Area Items \r\n" in text  # no screen: unpadded
    assert text.endswith("\r\n Video Screen Dump not available\r\n")


def test_noalert_switch_goes_straight_to_the_report(binary, tmp_path):
    write_job_tables(tmp_path, products=False)
    result = run_detached(binary, tmp_path, "//NOALERT")
    assert result.returncode == 1
    assert b"Error DBFNTX/1001  Open error: as.dbf (DOS Error 2)" in result.stdout
    assert (tmp_path / "error.log").exists()
