"""Starts the workbook probe (its Windows build under Wine) and reads the
workbook it wrote with openpyxl, an outside reader: one sheet, one cell,
the text as written. The probe's temporary file lies in the folder it was
given (on Windows, where it can be seen) and is gone after it. For the
Windows build the probe, statically linked with the library, needs no DLL
beyond the system's.

    check_workbook.py PROBE [--windows --objdump OBJDUMP [--emulator WINE]]
"""
import argparse
import pathlib
import re
import subprocess
import sys
import tempfile

import openpyxl

# What workbook_probe.cpp writes into cell A1 of the sheet "Report".
CELL_TEXT = "Zażółć gęślą jaźń"
# The DLLs a Windows program of this project may import: the system's own.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "msvcrt.dll"}


def fail(text):
    print(f"check_workbook.py: {text}", file=sys.stderr)
    sys.exit(1)


def imported_dlls(objdump, program):
    listing = subprocess.run([objdump, "-p", program], capture_output=True, text=True, check=True).stdout
    return {name.lower() for name in re.findall(r"DLL Name: (\S+)", listing)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("probe")
    parser.add_argument("--windows", action="store_true", help="the probe is a Windows program")
    parser.add_argument("--objdump", help="lists a Windows program's imported DLLs")
    parser.add_argument("--emulator", help="runs a Windows program here (Wine)")
    args = parser.parse_args()
    windows = args.windows
    probe = str(pathlib.Path(args.probe).resolve())  # it runs in a scratch folder

    if windows:
        if not args.objdump:
            fail("--windows needs --objdump")
        dlls = imported_dlls(args.objdump, probe)
        if not dlls or not dlls <= SYSTEM_DLLS:
            fail(f"the probe imports {sorted(dlls)}; allowed: {sorted(SYSTEM_DLLS)}")

    with tempfile.TemporaryDirectory(prefix="cnm-workbook-") as scratch:
        folder = pathlib.Path(scratch)
        (folder / "tmp").mkdir()
        command = ([args.emulator] if args.emulator else []) + [probe, "one_cell.xlsx", "tmp"]
        result = subprocess.run(command, cwd=folder, stdin=subprocess.DEVNULL, capture_output=True,
                                text=True, timeout=120)
        if result.returncode != 0:
            fail(f"the probe ended with {result.returncode}: {result.stderr.strip()}")
        seen = [line for line in result.stdout.splitlines() if line.startswith("temporary: ")]
        if windows and not seen:
            fail("while the sheet was open, its temporary file was not in the folder given as tmpdir")
        left = sorted(p.name for p in (folder / "tmp").iterdir())
        if left:
            fail(f"temporary files left behind: {left}")

        book = openpyxl.load_workbook(folder / "one_cell.xlsx", read_only=True)
        if book.sheetnames != ["Report"]:
            fail(f"sheets {book.sheetnames}, expected ['Report']")
        rows = list(book["Report"].iter_rows(values_only=True))
        book.close()
        if rows != [(CELL_TEXT,)]:
            fail(f"cells {rows!r}, expected [({CELL_TEXT!r},)]")
    print("the workbook reads back: one sheet, one cell")


if __name__ == "__main__":
    main()
