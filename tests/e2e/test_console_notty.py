"""The console without a terminal (cron, CI, setsid): no screen, no
keyboard; QOUT prints plain lines on standard output, and the break
signals still end the run cleanly."""

from processes import read_until, start_detached
from target import BREAK_SIGNAL


def test_probe_prints_plain_lines_and_a_signal_ends_the_wait(probe, tmp_path):
    proc = start_detached([probe, "plain"], tmp_path)
    try:
        out = read_until(proc, b"out .T.")
        proc.send_signal(BREAK_SIGNAL)  # ends INKEY(10) at once
        rest, err = proc.communicate(timeout=20)
    finally:
        if proc.poll() is None:
            proc.kill()
    assert out + rest == b"\nTrafionych:      5\nNIEtrafone:      3\nout .T."
    assert err == b"\nCancelled at: INKEY (0)\nPROBE (5)\n"
    assert proc.returncode == 0
    assert (tmp_path / "closed").exists()
