"""Shared fixtures of the end-to-end tests: the binary under test and a
scratch directory per test, and the guard that keeps every program a test
starts off the terminal of whoever runs the tests."""
import os
import pathlib
import subprocess

import pytest

from target import WINDOWS

ROOT = pathlib.Path(__file__).resolve().parents[2]


def _wine_tools():
    """Wine's program loader and server, as wine_tools.sh finds them."""
    script = pathlib.Path(__file__).with_name("wine_tools.sh")
    found = subprocess.run(["sh", "-c", f'. "{script}"; printf "%s\\n%s\\n" "$cnm_wine" "$cnm_wineserver"'],
                           stdin=subprocess.DEVNULL, capture_output=True, text=True, start_new_session=True,
                           check=True).stdout.split("\n")
    assert found[0] and found[1], "Wine not found: install wine64 (or put wine and wineserver on the PATH)"
    return found[0], found[1]


def _quietly(argv, env):
    subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, start_new_session=True, check=False, timeout=300)


@pytest.fixture(scope="session")
def binary():
    path = os.environ.get("CNMAPPER", str(ROOT / "build" / "release" / "cnmapper"))
    assert os.access(path, os.X_OK), f"build the binary first: {path}"
    if not WINDOWS:
        yield path
        return
    # One Wine prefix for the whole run, beside the Windows build. Its server
    # is kept running, and the prefix's own services started now, away from
    # the tests' pipes: a program started later then comes up in a fraction
    # of a second and leaves nothing behind that holds its output open.
    # Without a display an unrecoverable error's message box returns at once
    # instead of waiting on the desktop of whoever runs the tests.
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        os.environ.pop(name, None)
    env = dict(os.environ)
    env.setdefault("WINEPREFIX", os.path.join(os.path.dirname(path), "wineprefix"))
    env["WINEDEBUG"] = "-all"
    wine, wineserver = _wine_tools()
    os.environ["WINEPREFIX"] = env["WINEPREFIX"]
    fresh = not os.path.isdir(env["WINEPREFIX"])
    _quietly([wineserver, "-p"], env)
    # A new prefix is made without the .NET and HTML engines, which Wine
    # would offer to download.
    _quietly([wine, "wineboot"] + (["-i"] if fresh else []), dict(env, WINEDLLOVERRIDES="mscoree=;mshtml="))
    try:
        yield path
    finally:
        _quietly([wineserver, "-k"], env)


@pytest.fixture(scope="session")
def probe(binary):
    """The console probe program, built beside the binary."""
    path = os.path.join(os.path.dirname(binary), "cnm_console_probe")
    assert os.access(path, os.X_OK), f"build the console probe first: {path}"
    return path


@pytest.fixture
def term(tmp_path):
    """Starts programs in a pseudo-terminal read by a terminal emulator
    (see pty_screen.py), in the test's scratch directory; ends them after
    the test."""
    from pty_screen import PtyScreen

    started = []

    def start(argv, **kwargs):
        kwargs.setdefault("cwd", str(tmp_path))
        screen = PtyScreen(argv, **kwargs)
        started.append(screen)
        return screen

    yield start
    for screen in started:
        screen.close()


class _DetachedOnly(subprocess.Popen):
    """subprocess.Popen that refuses to start a program in the test run's
    own session or with its standard input: at an interactive terminal such
    a program would take that terminal (its screen, its keys) and the test
    would pass only where no terminal is attached. processes.start_detached
    and processes.run_detached give a program no terminal; pty_screen gives
    it one of its own."""

    def __init__(self, args, **kwargs):
        if not kwargs.get("start_new_session") or kwargs.get("stdin") is None:
            raise AssertionError(f"{args!r} would share the terminal of the test run: "
                                 "start it with processes.run_detached or in a pseudo-terminal")
        super().__init__(args, **kwargs)


@pytest.fixture(autouse=True)
def programs_never_borrow_the_terminal(monkeypatch):
    monkeypatch.setattr(subprocess, "Popen", _DetachedOnly)
