"""A byte-level writer of small DBF tables for the failure tests.

Writes the plain dBASE III layout byte by byte (32-byte header, 32-byte
field descriptors, 0x0D, records with their deletion flag, 0x1A), so that
fixtures never depend on the table engine under test.
"""
import datetime
import pathlib
import struct


def _field_bytes(kind, length, decimals, value):
    if kind == "C":
        raw = (value or "").encode("latin-1")[:length]
        return raw.ljust(length, b" ")
    if kind == "N":
        if value is None:
            return b" " * length
        text = f"{value:{length}.{decimals}f}" if decimals else f"{int(value):{length}d}"
        assert len(text) <= length, (value, length)
        return text.encode("ascii")
    if kind == "D":
        return (value.strftime("%Y%m%d") if value else " " * 8).encode("ascii")
    if kind == "L":
        return b"T" if value else b"F"
    raise ValueError(kind)


def write_dbf(path, fields, records):
    """fields: [(name, kind, length, decimals)]; records: [tuple of values]."""
    record_length = 1 + sum(f[2] for f in fields)
    header_length = 32 + 32 * len(fields) + 1
    today = datetime.date(2024, 1, 15)
    out = bytearray()
    out += struct.pack("<BBBBIHH20x", 0x03, today.year - 1900, today.month, today.day,
                       len(records), header_length, record_length)
    for name, kind, length, decimals in fields:
        out += struct.pack("<11sc4xBB14x", name.encode("ascii"), kind.encode("ascii"), length, decimals)
    out += b"\x0d"
    for values in records:
        out += b" "
        for (name, kind, length, decimals), value in zip(fields, values):
            out += _field_bytes(kind, length, decimals, value)
    out += b"\x1a"
    pathlib.Path(path).write_bytes(bytes(out))


CORRESPONDENCE_FIELDS = [("PKWIU_2015", "C", 12, 0), ("CN_2016", "C", 12, 0), ("OPIS", "C", 30, 0)]
CORRESPONDENCE_ROWS = [
    ("07.10.10.0", "2601 11 00", "iron ores"),
    ("07.29.11", "2603 00 00", "copper ores"),
    ("01.11.11", "1001 11 00", "durum wheat"),
]
PRODUCT_FIELDS = [("INDEKS", "C", 15, 0), ("PKWIU", "C", 14, 0), ("WEXTAR", "C", 10, 0), ("CENA", "N", 12, 2)]
PRODUCT_ROWS = [
    ("P000001", "07.10.10.0", "", 1.5),
    ("P000002", "07.29.11.5", "", 2.0),
    ("P000003", "99.99", "", None),
]


def write_job_tables(directory, products=True, product_fields=None, product_rows=None):
    """The two input tables of the job in `directory`."""
    directory = pathlib.Path(directory)
    write_dbf(directory / "pkwiu_cn.dbf", CORRESPONDENCE_FIELDS, CORRESPONDENCE_ROWS)
    if products:
        write_dbf(directory / "as.dbf", product_fields or PRODUCT_FIELDS,
                  PRODUCT_ROWS if product_rows is None else product_rows)

