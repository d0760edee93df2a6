"""Starting the binary without a terminal, and reading what it prints.

A test that means "no terminal" starts the program in a session of its own
(no controlling terminal) with standard input from /dev/null, whatever runs
the tests: an interactive terminal, a pipe, CI. A test that means "a
terminal" gives it a pseudo-terminal of its own (pty_screen.py). The
terminal of the person running the tests is never the program's.
"""
import os
import select
import subprocess
import time

from pty_screen import default_break_signals


def clean_env(extra=None):
    """The test run's environment without the switch lists TALLIS and
    VORKEN, which would change what the program does."""
    env = {k: v for k, v in os.environ.items() if k not in ("TALLIS", "VORKEN")}
    env.update(extra or {})
    return env


def start_detached(argv, cwd, env=None, stdout=subprocess.PIPE, stderr=subprocess.PIPE):
    """Runs argv in a new session: no controlling terminal, no input."""
    return subprocess.Popen(argv, cwd=cwd, env=clean_env(env), stdin=subprocess.DEVNULL,
                            stdout=stdout, stderr=stderr,
                            start_new_session=True, preexec_fn=default_break_signals)


def run_detached(argv, cwd, timeout, env=None, stdout=subprocess.PIPE, stderr=subprocess.PIPE):
    """Runs argv as start_detached does and waits for its end (the test
    fails when it is not over within timeout seconds); gives the
    subprocess.CompletedProcess with standard output and error output."""
    with start_detached(argv, cwd, env=env, stdout=stdout, stderr=stderr) as proc:
        try:
            out, err = proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.communicate()
            raise
    return subprocess.CompletedProcess(argv, proc.returncode, out, err)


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
