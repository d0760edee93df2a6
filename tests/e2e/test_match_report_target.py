"""A match report never takes the place of one of the job's own files.

The report is renamed over its file when the run ends, so a report named
after a table in any spelling would put the CSV where the table was. Such
a report is refused before any table is opened: exit code 2, one line on
the error output, and every file and link in the folder as it was, byte
for byte. A report that only looks like a table (a link of its own that
leads to one, a table's name in another folder) is written as usual.
"""
import os

import dbfread
import pytest

from job_tables import write_job_tables
from processes import run_detached
from target import LINKS_LOOK_LIKE_THEIR_FILES, linux_only
from test_match_report import read_report, run_to_the_end

JOB_FILES = ["pkwiu_cn.dbf", "pkwiu_cn.dbt", "pkwiucn.dbf", "pkwiucn.dbt", "pkwiucn.ntx", "as.dbf", "as.dbt"]


def state(directory):
    """Every file, folder and link under `directory`: a link by its text,
    a file by its bytes."""
    found = {}
    for root, folders, files in os.walk(directory):
        for name in folders + files:
            path = os.path.join(root, name)
            key = os.path.relpath(path, directory)
            if os.path.islink(path):
                found[key] = ("link", os.readlink(path))
            elif os.path.isdir(path):
                found[key] = ("folder",)
            else:
                with open(path, "rb") as f:
                    found[key] = ("file", f.read())
    return found


@pytest.fixture
def run_dir(tmp_path):
    """The job's two tables, memo files beside them, and around them: an
    empty folder sub/, a link lnk to the folder itself, a report link r.csv
    that leads to as.dbf, other/copy.dbf a hard link of as.dbf."""
    directory = tmp_path / "run"
    directory.mkdir()
    write_job_tables(directory)
    (directory / "as.dbt").write_bytes(b"\0" * 512)
    (directory / "pkwiu_cn.dbt").write_bytes(b"\0" * 512)
    (directory / "sub").mkdir()
    (directory / "other").mkdir()
    os.link(directory / "as.dbf", directory / "other" / "copy.dbf")
    os.symlink(".", directory / "lnk")
    os.symlink("as.dbf", directory / "r.csv")
    return directory


@pytest.mark.parametrize("report", [
    "{dir}/as.dbf",               # absolute
    "{dir}/sub/../pkwiu_cn.dbf",  # absolute, through ..
    "sub/../as.dbf",
    "./as.dbf",
    "././pkwiucn.dbf",
    "lnk/as.dbf",                 # a link to the folder
    "lnk/sub/../lnk/as.dbt",
    "other/copy.dbf",             # the same file in another folder
    "AS.DBF",
    "As.Dbt",
    "sub/../PKWIUCN.NTX",         # not there yet: the folder spelt another way
    "{dir}/lnk/pkwiucn.ntx",
    "lnk/PkwiuCN.dbt",
] + JOB_FILES)
def test_a_report_over_a_job_file_is_refused_before_any_table_is_touched(binary, run_dir, report):
    report = report.format(dir=run_dir)
    before = state(run_dir)
    result = run_detached([binary, "--report", report], run_dir, timeout=30)
    assert result.returncode == 2, result.stderr
    assert result.stdout == b""
    message = f"cnmapper: the report cannot be written to {report}, one of the job's own files\n"
    assert result.stderr.decode("utf-8") == message
    assert state(run_dir) == before


def test_a_report_over_the_table_a_job_files_link_leads_to_is_refused(binary, tmp_path):
    # as.dbf is a link to the real table in data/: the report must not take
    # the real table's place, whatever its link is called.
    write_job_tables(tmp_path)
    (tmp_path / "data").mkdir()
    os.replace(tmp_path / "as.dbf", tmp_path / "data" / "real.dbf")
    os.symlink("data/real.dbf", tmp_path / "as.dbf")
    before = state(tmp_path)
    for report in ["data/real.dbf", "data/REAL.DBF", f"{tmp_path}/data/real.dbf", "as.dbf"]:
        result = run_detached([binary, "--report", report], tmp_path, timeout=30)
        assert result.returncode == 2, (report, result.stderr)
        assert b"one of the job's own files" in result.stderr
        assert state(tmp_path) == before


@pytest.mark.parametrize("report", [
    pytest.param("r.csv", marks=linux_only(LINKS_LOOK_LIKE_THEIR_FILES)),  # a link of its own: replaced, as.dbf kept
    "sub/as.dbf",     # a table's name in another folder
    "lnk/report.csv",
])
def test_a_report_that_only_looks_like_a_table_is_written(binary, run_dir, report):
    tables = {name: (run_dir / name).read_bytes() for name in ["pkwiu_cn.dbf", "as.dbt", "pkwiu_cn.dbt"]}
    code, out, err = run_to_the_end(binary, run_dir, "--report", report)
    assert code == 0, err
    rows, _ = read_report(run_dir / report)
    assert rows[0][:3] == ["record", "deleted", "pkwiu"] and len(rows) == 4
    assert not os.path.islink(run_dir / report)
    # The job's own tables are what the job made of them, not the report.
    assert {name: (run_dir / name).read_bytes() for name in tables} == tables
    products = dbfread.DBF(str(run_dir / "as.dbf"), load=True)
    assert [r["WEXTAR"].strip() for r in products.records] == ["26011100", "26030000", ""]
    assert (run_dir / "other" / "copy.dbf").read_bytes() == (run_dir / "as.dbf").read_bytes()
