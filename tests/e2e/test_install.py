"""Installation from the build folder of the binary under test:
cmake --install into a DESTDIR scratch folder puts the program in bin/ and
its manual page in share/man/man1/ (compressed with gzip -9n, as Debian
asks), the page renders without a warning, and the Debian package made by
cpack holds the same two files."""
import gzip
import os
import pathlib
import re
import shutil

import pytest

from processes import run_detached
from target import PACKAGES, linux_only

ROOT = pathlib.Path(__file__).resolve().parents[2]
VERSION = re.search(r"project\(CNMapper VERSION (\S+)", (ROOT / "CMakeLists.txt").read_text()).group(1)
pytestmark = linux_only(PACKAGES)

PREFIX = "/opt/cnm"
INSTALLED = ["bin/cnmapper", "share/man/man1/cnmapper.1.gz"]
SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "ENVIRONMENT", "FILES", "EXAMPLES"]


def need(*tools):
    for tool in tools:
        if shutil.which(tool) is None:
            pytest.skip(f"{tool} is not installed (tools/test.sh installs it when run as root)")


@pytest.fixture(scope="module")
def build_dir(binary):
    folder = pathlib.Path(binary).parent
    if pathlib.Path(binary).name != "cnmapper" or not (folder / "cmake_install.cmake").exists():
        pytest.skip(f"{binary} is not the program of a native CMake build folder")
    return folder


def files_under(top):
    return sorted(str(p.relative_to(top)) for p in top.rglob("*") if not p.is_dir())


@pytest.fixture(scope="module")
def installed(build_dir, tmp_path_factory):
    need("cmake")
    dest = tmp_path_factory.mktemp("destdir")
    result = run_detached(["cmake", "--install", str(build_dir), "--prefix", PREFIX], dest, timeout=120,
                          env={"DESTDIR": str(dest)})
    assert result.returncode == 0, result.stderr.decode()
    return dest / PREFIX.lstrip("/")


def test_install_puts_the_program_and_its_manual_page(installed, tmp_path):
    assert files_under(installed.parents[1]) == [f"{PREFIX.lstrip('/')}/{f}" for f in INSTALLED]
    program = installed / "bin" / "cnmapper"
    assert os.access(program, os.X_OK)
    result = run_detached([str(program), "--version"], tmp_path, timeout=20)
    assert (result.returncode, result.stdout) == (0, f"CNMapper {VERSION}\n".encode())
    packed = (installed / "share/man/man1/cnmapper.1.gz").read_bytes()
    # gzip -9n: best compression, no file name, no time stamp (the same
    # page gives the same bytes on every build).
    assert packed[:4] == b"\x1f\x8b\x08\x00" and packed[4:8] == b"\0\0\0\0" and packed[8] == 2
    page = gzip.decompress(packed).decode()
    assert "@" not in page  # every placeholder of the build filled in
    assert re.search(rf'^\.TH CNMAPPER 1 \d{{4}}-\d\d-\d\d "CNMapper {re.escape(VERSION)}"', page, re.M)


def test_manual_page_renders_without_warnings(installed, tmp_path):
    need("groff", "man")
    page = installed / "share/man/man1/cnmapper.1.gz"
    source = tmp_path / "cnmapper.1"
    source.write_bytes(gzip.decompress(page.read_bytes()))
    groff = run_detached(["groff", "-ww", "-z", "-man", str(source)], tmp_path, timeout=60)
    assert (groff.returncode, groff.stderr) == (0, b"")
    man = run_detached(["man", "--warnings", "-l", str(page)], tmp_path, timeout=60,
                       env={"MANWIDTH": "80", "LC_ALL": "C.UTF-8"})
    assert (man.returncode, man.stderr) == (0, b"")
    text = man.stdout.decode()
    for section in SECTIONS:
        assert re.search(rf"^{section}$", text, re.M), section
    assert all(len(line) <= 80 for line in text.splitlines())
    # Every switch, option and variable the usage text names is in the page.
    usage = run_detached([str(installed / "bin" / "cnmapper"), "--help"], tmp_path, timeout=20).stdout.decode()
    for word in set(re.findall(r"//[A-Z]+|--[a-z]+|\b[A-Z]{5,}\b", usage)):
        assert word in text, word


def test_debian_package_holds_the_same_files(build_dir, installed, tmp_path):
    need("cpack", "dpkg-deb")
    result = run_detached(["cpack", "--config", str(build_dir / "CPackConfig.cmake"), "-G", "DEB",
                           "-B", str(tmp_path / "out")], tmp_path, timeout=300)
    assert result.returncode == 0, result.stdout.decode() + result.stderr.decode()
    [deb] = (tmp_path / "out").glob(f"cnmapper_{VERSION}_*.deb")
    listing = run_detached(["dpkg-deb", "-c", str(deb)], tmp_path, timeout=60)
    files = sorted(line.split()[-1] for line in listing.stdout.decode().splitlines() if not line.startswith("d"))
    assert files == [f"./usr/{f}" for f in INSTALLED]
    fields = {}
    for name in ("Package", "Version", "Section", "Maintainer", "Description", "Depends"):
        fields[name] = run_detached(["dpkg-deb", "-f", str(deb), name], tmp_path, timeout=60).stdout.decode().strip()
    assert fields["Package"] == "cnmapper" and fields["Version"] == VERSION and fields["Section"] == "utils"
    assert re.fullmatch(r".+ <\S+@\S+>", fields["Maintainer"])
    assert "libc6" in fields["Depends"] and fields["Description"]
    # The packaged files: the same manual page, a program that runs.
    unpacked = tmp_path / "unpacked"
    assert run_detached(["dpkg-deb", "-x", str(deb), str(unpacked)], tmp_path, timeout=60).returncode == 0
    assert (unpacked / "usr/share/man/man1/cnmapper.1.gz").read_bytes() == \
        (installed / "share/man/man1/cnmapper.1.gz").read_bytes()
    result = run_detached([str(unpacked / "usr/bin/cnmapper"), "--version"], tmp_path, timeout=20)
    assert (result.returncode, result.stdout) == (0, f"CNMapper {VERSION}\n".encode())
