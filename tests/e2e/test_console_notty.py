"""The console without a terminal (cron, CI, setsid): no screen, no
keyboard; QOUT prints plain lines on standard output, and the break
signals still end the run cleanly."""
import os
import select
import signal
import subprocess
import time

from pty_screen import default_break_signals


def start_detached(argv, cwd):
    """Runs argv in a new session: no controlling terminal, no input."""
    env = {k: v for k, v in os.environ.items() if k not in ("TALLIS", "VORKEN")}
    return subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            start_new_session=True, preexec_fn=default_break_signals)


def read_until(proc, text, timeout=20.0):
    """Standard output read so far, once it holds text."""
    out = b""
    deadline = time.monotonic() + timeout
    while text not in out:
        left = deadline - time.monotonic()
        assert left > 0, f"no {text!r} on standard output, only {out!r}"
        ready, _, _ = select.select([proc.stdout], [], [], left)
        if ready:
            chunk = os.read(proc.stdout.fileno(), 4096)
            assert chunk, f"standard output ended before {text!r}: {out!r}"
            out += chunk
    return out


def test_probe_prints_plain_lines_and_a_signal_ends_the_wait(probe, tmp_path):
    proc = start_detached([probe, "plain"], tmp_path)
    try:
        out = read_until(proc, b"out .T.")
        proc.send_signal(signal.SIGTERM)  # ends INKEY(10) at once
        rest, err = proc.communicate(timeout=20)
    finally:
        if proc.poll() is None:
            proc.kill()
    assert out + rest == b"\nTrafionych:      5\nNIEtrafone:      3\nout .T."
    assert err == b"\nCancelled at: INKEY (0)\nPROBE (5)\n"
    assert proc.returncode == 0
    assert (tmp_path / "closed").exists()
