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
