"""Shared fixtures of the end-to-end tests: the binary under test and a
scratch directory per test."""
import os
import pathlib

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]


@pytest.fixture(scope="session")
def binary():
    path = os.environ.get("CNMAPPER", str(ROOT / "build" / "release" / "cnmapper"))
    assert os.access(path, os.X_OK), f"build the binary first: {path}"
    return path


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
