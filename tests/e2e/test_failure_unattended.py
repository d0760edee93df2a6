"""A failing run without a terminal (cron, CI): no key can ever come, so
the message box does not wait; the report goes to standard output and to
error.log, and the run ends with exit code 1."""
import os

from job_tables import write_job_tables
from target import TAKES_THE_TERMINAL, linux_only
from processes import run_detached

# Far below the job's ten-second key wait: a run that waited for a key
# (or hung in the box) would be stopped by it.
HANG_GUARD_SECONDS = 8


def run_unattended(binary, cwd, *args):
    return run_detached([binary, *args], cwd, timeout=HANG_GUARD_SECONDS)


def test_failure_without_terminal_reports_and_exits_with_one(binary, tmp_path):
    write_job_tables(tmp_path, products=False)
    result = run_unattended(binary, tmp_path)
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
    result = run_unattended(binary, tmp_path, "//NOALERT")
    assert result.returncode == 1
    assert b"Error DBFNTX/1001  Open error: as.dbf (DOS Error 2)" in result.stdout
    assert (tmp_path / "error.log").exists()


@linux_only(TAKES_THE_TERMINAL)
def test_failure_in_a_background_job_reports_and_exits_with_one(binary, tmp_path, term):
    # Started with "&" from an interactive shell, the run may not use the
    # terminal (its first use would stop it until brought to the foreground):
    # it runs as an unattended one.
    write_job_tables(tmp_path, products=False)
    shell = term(["bash", "--norc", "--noprofile", "-i"], env={"PS1": "$ "})
    shell.send(f"{binary} > out 2> err & wait $!; echo $? > rc\r")
    rc = tmp_path / "rc"
    shell.wait_for(lambda _: rc.exists() and rc.read_text().strip() != "", timeout=30, what="the job's end")
    assert rc.read_text().strip() == "1"  # 150 would be a job stopped by SIGTTOU
    out = (tmp_path / "out").read_text(encoding="latin-1").splitlines()
    assert "Error DBFNTX/1001  Open error: as.dbf (DOS Error 2)" in out
    assert (tmp_path / "error.log").exists()
    assert not any("Open error" in line for line in shell.lines())  # no box on the terminal


def test_a_closed_standard_output_loses_the_report_but_not_the_shutdown(binary, tmp_path):
    # The reader of the output went away (a pipe closed at its other end): the
    # report lines are lost, but the run still writes its log, closes its
    # tables and ends with exit code 1, not by the broken pipe.
    write_job_tables(tmp_path, products=False)
    read_end, write_end = os.pipe()
    os.close(read_end)
    try:
        result = run_detached([binary], tmp_path, timeout=HANG_GUARD_SECONDS, stdout=write_end, stderr=write_end)
    finally:
        os.close(write_end)
    assert result.returncode == 1
    assert (tmp_path / "error.log").read_bytes().startswith(b"*" * 31 + b" Error log file ")
