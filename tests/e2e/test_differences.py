"""The differences between the two builds stay listed: every reason a test
gives for skipping one build is a named reason of target.py, and the
README's table of differences names each of them."""
import pathlib
import re

import target

ROOT = pathlib.Path(__file__).resolve().parents[2]
HERE = pathlib.Path(__file__).resolve().parent


def reasons():
    return sorted(name for name, value in vars(target).items() if name.isupper() and isinstance(value, str))


def differences_table():
    readme = (ROOT / "README.md").read_text()
    start = readme.index("What differs between the two builds")
    return readme[start:readme.index("\n\n#", start)]


def test_the_readme_names_every_reason_for_a_skip():
    table = differences_table()
    assert reasons()
    missing = [name for name in reasons() if f"`{name}`" not in table]
    assert missing == []


def test_every_skip_for_one_build_gives_a_named_reason():
    literal = re.compile(r"\b(linux_only|windows_only)\(\s*[\"']")
    offenders = [f"{path.name}:{n}" for path in sorted(HERE.glob("test_*.py"))
                 for n, line in enumerate(path.read_text().splitlines(), 1) if literal.search(line)]
    assert offenders == []
