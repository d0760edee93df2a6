"""The console's keyboard in a pseudo-terminal: keys ending INKEY(10), the
type-ahead from before the start, the mouse, the cancel keys and break
signals, and the terminal's mode after every way out."""
import os
import re
import signal
import time

import pytest

from target import (ABORT_IS_WINES, BEST_FIT, CTRL_C_IS_A_SIGNAL, NO_MOUSE, NO_STOP_SIGNALS, OWN_RENDERING, WINDOWS,
                    linux_only)

ROWS, COLS = 10, 60


def start(term, probe, scenario, **kwargs):
    s = term([probe, scenario], rows=ROWS, cols=COLS, **kwargs)
    s.wait_text("ready")
    return s


def key_result(s):
    """The key and the time INKEY took, as the probe shows them at its end."""
    assert s.wait_exit() == 0
    m = re.search(r"key=(\d+) ms=(\d+)", "\n".join(s.lines()))
    return int(m.group(1)), int(m.group(2))


@pytest.mark.parametrize("sent, code", [
    pytest.param(b"\x03", 3, marks=linux_only(CTRL_C_IS_A_SIGNAL)),  # Ctrl+C: an ordinary key
    (b"\r", 13),
    (b"\x1b", 27),            # a lone Esc, told apart by the wait after it
    (b"\t", 9),
    (b"\x1b[Z", 271),
    (b"\x1b[D", 19),
    (b"\x1bOC", 4),
    (b"\x1bd", 288),
    (b"x", 120),
    ("é".encode(), 130),      # typed in UTF-8, the code page byte comes back
    pytest.param("ą".encode(), 63, marks=linux_only(BEST_FIT)),  # not in the code page: still a key, as "?"
], ids=["ctrl-c", "enter", "esc", "tab", "shift-tab", "left", "right", "alt-d", "x", "e-acute", "a-ogonek"])
def test_a_key_ends_inkey_10_at_once(term, probe, sent, code):
    s = start(term, probe, "key")
    s.send(sent)
    got, ms = key_result(s)
    assert got == code
    assert ms < 5000  # not the ten seconds
    assert s.wait_exit() == 0


def test_a_key_typed_before_the_start_is_waiting(term, probe, tmp_path):
    s = term(["sh", "-c", f"sleep 2; exec {probe} key"], rows=ROWS, cols=COLS)
    s.send(b"z")  # lands in the terminal's queue before the program runs
    got, ms = key_result(s)
    assert got == ord("z")
    assert ms < 5000
    assert s.wait_exit() == 0


@linux_only(NO_MOUSE)
def test_mouse_click_is_1002_only_when_asked_for(term, probe):
    s = start(term, probe, "mouse")
    s.send(b"\x1b[<0;6;4M")
    assert s.wait_exit() == 0
    assert "key=1002 at 3,5" in s.lines()
    # With the default mask a click is no key: the wait goes on to the next key.
    s = start(term, probe, "key")
    s.send(b"\x1b[<0;6;4M")
    time.sleep(0.3)
    s.send(b"k")
    assert key_result(s)[0] == ord("k")
    assert s.wait_exit() == 0


@linux_only(OWN_RENDERING)
def test_mouse_reporting_follows_the_nomouse_switch(term, probe):
    s = start(term, probe, "key")
    s.send(b"x")
    s.wait_exit()
    assert b"\x1b[?1000h" in s.raw and s.raw.rfind(b"\x1b[?1000l") > s.raw.find(b"\x1b[?1000h")
    s = term([probe, "key", "//NOMOUSE"], rows=ROWS, cols=COLS)
    s.wait_text("ready")
    s.send(b"x")
    s.wait_exit()
    assert b"\x1b[?1000h" not in s.raw


CANCEL_LINES = ["Cancelled at: INKEY (0)", "INNER (21)", "PROBE (30)"]


def cancel_lines(s):
    lines = s.lines()
    i = lines.index(CANCEL_LINES[0])
    return lines[i:i + 3]


@pytest.mark.parametrize("how", [
    "alt-c", pytest.param("SIGTERM", marks=linux_only(NO_STOP_SIGNALS)), "SIGINT",
    pytest.param("SIGHUP", marks=linux_only(NO_STOP_SIGNALS))])
def test_cancel_ends_the_run_after_closing_the_tables(term, probe, tmp_path, how):
    s = start(term, probe, "cancel")
    if how == "alt-c":
        s.send(b"\x1bc")
    else:
        s.kill(getattr(signal, how))
    assert s.wait_exit() == 0
    assert cancel_lines(s) == CANCEL_LINES
    assert "not cancelled" not in "\n".join(s.lines())
    assert (tmp_path / "closed").exists()


@linux_only(NO_STOP_SIGNALS)
def test_closing_the_terminal_cancels_and_closes_the_tables(term, probe, tmp_path):
    s = start(term, probe, "cancel")
    # The terminal window goes away: SIGHUP. Closed through pexpect's own file
    # object, so that pexpect does not close the number again later, when it
    # may belong to another test's terminal.
    s.child.ptyproc.fileobj.close()
    deadline = time.monotonic() + 20
    while s.child.isalive():
        assert time.monotonic() < deadline, "the program did not end after the hang-up"
        time.sleep(0.05)
    assert s.child.exitstatus == 0
    assert (tmp_path / "closed").exists()


def stty_run(term, probe, scenario, tmp_path):
    """The probe under a shell that notes the terminal mode before and after.
    Under Wine the terminal belongs to Wine's console host, which gives it
    back as it ends, at times a moment after the program: the mode after is
    then noted once it matches, for up to three seconds."""
    after = "stty -g > after"
    if WINDOWS:
        after = ("i=0; while [ $i -lt 30 ]; do stty -g > after; cmp -s before after && break; "
                 "sleep 0.1; i=$((i + 1)); done")
    script = f"stty -g > before; {probe} {scenario}; echo $? > rc; {after}"
    s = term(["sh", "-c", script], rows=ROWS, cols=COLS)
    s.wait_text("ready")
    return s


def probe_pid(shell_pid):
    with open(f"/proc/{shell_pid}/task/{shell_pid}/children") as f:
        return int(f.read().split()[0])


@pytest.mark.parametrize("ending, code", [
    ("key", 0), ("alt-c", 0), pytest.param("SIGTERM", 0, marks=linux_only(NO_STOP_SIGNALS)), ("unrecoverable", 1),
    pytest.param("SIGABRT", 128 + 6, marks=linux_only(ABORT_IS_WINES)),
])
def test_terminal_mode_is_unchanged_after_every_way_out(term, probe, tmp_path, ending, code):
    scenario = {"key": "key", "alt-c": "cancel", "SIGTERM": "cancel",
                "unrecoverable": "fatal", "SIGABRT": "key"}[ending]
    s = stty_run(term, probe, scenario, tmp_path)
    if ending == "alt-c":
        s.send(b"\x1bc")
    elif ending.startswith("SIG"):
        os.kill(probe_pid(s.child.pid), getattr(signal, ending))
    else:
        s.send(b"x")
    assert s.wait_exit() == 0  # the shell's
    assert int((tmp_path / "rc").read_text()) == code
    before = (tmp_path / "before").read_text()
    after = (tmp_path / "after").read_text()
    assert before.strip() and before == after
    if ending == "unrecoverable":
        assert "Unrecoverable error 9001: Error recovery failure" in s.lines()


def test_inkey_10_without_a_key_waits_the_full_ten_seconds(term, probe):
    # The one test that waits the whole ten seconds.
    s = start(term, probe, "key")
    began = time.monotonic()
    assert s.wait_exit(timeout=30) == 0
    got, ms = key_result(s)
    assert got == 0
    assert ms >= 10000
    assert time.monotonic() - began >= 9.5
    assert s.wait_exit() == 0
