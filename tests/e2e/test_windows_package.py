"""The Windows package: cpack -G ZIP in the Windows build folder gives
cnmapper-VERSION-win64.zip, one folder with cnmapper.exe, README.txt for
Windows users and the manual as plain text, all with Windows line ends;
the program runs from the unpacked folder and, statically linked, needs no
DLL beyond the system's. (test_install.py checks the Linux build's install
and Debian package.)"""
import pathlib
import re
import shutil
import zipfile

import pytest

from processes import run_detached
from target import PACKAGES, windows_only

ROOT = pathlib.Path(__file__).resolve().parents[2]
VERSION = re.search(r"project\(CNMapper VERSION (\S+)", (ROOT / "CMakeLists.txt").read_text()).group(1)
TOP = f"cnmapper-{VERSION}-win64/"
# The DLLs the program may import: the system's own.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "msvcrt.dll"}
SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "ENVIRONMENT", "FILES", "EXAMPLES"]
pytestmark = windows_only(PACKAGES)


@pytest.fixture(scope="module")
def package(binary, tmp_path_factory):
    build = pathlib.Path(binary).parent
    out = tmp_path_factory.mktemp("package")
    result = run_detached(["cpack", "--config", str(build / "CPackConfig.cmake"), "-G", "ZIP", "-B", str(out)],
                          out, timeout=600)
    assert result.returncode == 0, result.stdout.decode() + result.stderr.decode()
    return out / f"cnmapper-{VERSION}-win64.zip"


def plain_windows_text(data):
    text = data.decode("ascii")
    assert "\n" not in text.replace("\r\n", ""), "every line ends in CR LF"
    assert not re.search(r"[\x00-\x09\x0b\x0c\x0e-\x1f]", text), "no overstrikes, no colour sequences"
    return text


def test_the_zip_holds_the_program_a_readme_and_the_manual(package):
    with zipfile.ZipFile(package) as z:
        assert sorted(z.namelist()) == [TOP + "README.txt", TOP + "cnmapper.exe", TOP + "cnmapper.txt"]
        readme = plain_windows_text(z.read(TOP + "README.txt"))
        manual = plain_windows_text(z.read(TOP + "cnmapper.txt"))
        assert z.read(TOP + "cnmapper.exe")[:2] == b"MZ"
    assert f"CNMapper {VERSION} for Windows" in readme and "@" not in readme
    for section in SECTIONS:
        assert re.search(rf"^{section}\r$", manual, re.M), section
    assert f"CNMapper {VERSION}" in manual


def test_the_unpacked_program_runs_and_the_readme_names_its_switches(package, tmp_path):
    with zipfile.ZipFile(package) as z:
        z.extractall(tmp_path)
    folder = tmp_path / TOP
    # The launcher runs cnmapper.exe beside the link under Wine.
    (folder / "cnmapper").symlink_to(ROOT / "tests" / "e2e" / "wine_launcher.sh")
    result = run_detached([str(folder / "cnmapper"), "--help"], tmp_path, timeout=60)
    assert result.returncode == 0, result.stderr.decode()
    usage = result.stdout.decode()
    assert usage.startswith("Usage: cnmapper")
    readme = (folder / "README.txt").read_text(encoding="ascii")
    for word in set(re.findall(r"//[A-Z]+|--[a-z]+", usage)):
        assert word in readme, word


def test_the_packaged_program_imports_only_the_systems_dlls(package, tmp_path):
    # The objdump of the MinGW-w64 binutils, which come with the cross compiler.
    objdump = shutil.which("x86_64-w64-mingw32-objdump")
    assert objdump, "x86_64-w64-mingw32-objdump not found (Debian: binutils-mingw-w64-x86-64)"
    with zipfile.ZipFile(package) as z:
        program = z.extract(TOP + "cnmapper.exe", tmp_path)
    result = run_detached([objdump, "-p", program], tmp_path, timeout=60)
    assert result.returncode == 0, result.stderr.decode()
    dlls = {name.lower() for name in re.findall(r"DLL Name: (\S+)", result.stdout.decode())}
    assert "kernel32.dll" in dlls and dlls <= SYSTEM_DLLS, sorted(dlls)
