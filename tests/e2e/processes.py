"""Starting the binary without a terminal, and reading what it prints."""
import os
import select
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
