"""A program run in a pseudo-terminal whose output is read by a real
terminal emulator (pyte), so tests see the screen a person would see.

The emulator answers the cursor-position request (ESC [ 6 n) the way a
terminal does, so the program under test learns where the cursor stands.
"""
import os
import signal
import time

import pexpect
import pyte


def default_break_signals():
    """Runs in the child before exec: the break signals take effect even when
    the test run itself was started with them ignored (a background job of a
    non-interactive shell ignores SIGINT), as they do on a user's terminal."""
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, signal.SIG_DFL)


class _Screen(pyte.Screen):
    """A pyte screen that sends its answers back to the program."""

    def __init__(self, cols, rows):
        super().__init__(cols, rows)
        self.reply = None

    def write_process_input(self, data):
        if self.reply is not None:
            self.reply(data)


class PtyScreen:
    """Runs argv in a pty of rows x cols; pump() feeds its output to pyte."""

    def __init__(self, argv, rows=24, cols=80, cwd=None, env=None, prefill=None,
                 answer_reports=True):
        self.rows, self.cols = rows, cols
        self.screen = _Screen(cols, rows)
        self.stream = pyte.ByteStream(self.screen)
        full_env = dict(os.environ)
        full_env.update({"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "TERM": "xterm-256color"})
        full_env.pop("TALLIS", None)
        full_env.pop("VORKEN", None)
        if env:
            full_env.update(env)
        if prefill is not None:
            # Text already on the terminal when the program starts.
            self.stream.feed(prefill.encode())
        self.child = pexpect.spawn(argv[0], list(argv[1:]), cwd=cwd, env=full_env,
                                   dimensions=(rows, cols), echo=False,
                                   preexec_fn=default_break_signals)
        if answer_reports:
            self.screen.reply = lambda data: self.child.send(data.encode())
        self.raw = b""  # every byte the program wrote
        self.exit_code = None

    # ---- reading -----------------------------------------------------------
    def pump(self, timeout=0.05):
        """Reads what the program wrote so far (waiting up to timeout)."""
        try:
            data = self.child.read_nonblocking(65536, timeout=timeout)
            self.raw += data
            self.stream.feed(data)
            return True
        except pexpect.TIMEOUT:
            return False
        except pexpect.EOF:
            return False

    def wait_for(self, predicate, timeout=10.0, what="condition"):
        """Pumps until predicate(self) holds; fails after timeout seconds."""
        deadline = time.monotonic() + timeout
        while True:
            self.pump()
            if predicate(self):
                return
            if time.monotonic() > deadline or not self.child.isalive() and not self.pump(0.2):
                if predicate(self):
                    return
                raise AssertionError(f"timed out waiting for {what}; screen:\n" + self.dump())

    def wait_text(self, text, timeout=10.0):
        self.wait_for(lambda s: any(text in line for line in s.lines()), timeout, repr(text))

    def wait_exit(self, timeout=20.0):
        """Reads until the program ends; gives its exit code."""
        if self.exit_code is not None:
            return self.exit_code
        deadline = time.monotonic() + timeout
        while self.child.isalive() or self.pump(0.1):
            if time.monotonic() > deadline:
                raise AssertionError("program did not end; screen:\n" + self.dump())
            self.pump()
        while self.pump(0.05):
            pass
        self.child.close()
        self.exit_code = self.child.exitstatus if self.child.exitstatus is not None \
            else -self.child.signalstatus
        return self.exit_code

    # ---- writing -----------------------------------------------------------
    def send(self, data):
        self.child.send(data)

    def kill(self, sig):
        self.child.kill(sig)

    # ---- what the screen shows --------------------------------------------
    def lines(self):
        return [line.rstrip() for line in self.screen.display]

    def line(self, row):
        return self.screen.display[row]

    def cell(self, row, col):
        return self.screen.buffer[row][col]

    def cursor(self):
        return self.screen.cursor.y, self.screen.cursor.x

    def cursor_hidden(self):
        return self.screen.cursor.hidden

    def dump(self):
        return "\n".join(f"{i:2}|{line}|" for i, line in enumerate(self.screen.display))

    def close(self):
        if self.child.isalive():
            self.child.terminate(force=True)
