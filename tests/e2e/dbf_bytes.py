"""The one DBF writer of the end-to-end tests: small tables written byte by
byte, so that fixtures never depend on the table engine under test.

Layout written (all integers little-endian):
  header, 32 bytes
    0   1   version 0x03 (no memo file)
    1   3   date of last update: year - 1900, month, day
    4   4   record count
    8   2   header size: 32 + 32 * fields + 1
    10  2   record size: 1 + the field widths
    12  20  zero
  one descriptor per field, 32 bytes
    0   11  name, upper case, zero-filled
    11  1   type letter: C, N, D or L
    12  4   zero
    16  1   width
    17  1   decimals
    18  14  zero
  0x0D ends the descriptors
  records: a deletion flag (" " or "*"), then each field's bytes
  0x1A ends the file

Texts are encoded in code page 852, the tables' own; a value given as bytes
is stored as it is (padded with blanks), whatever the field's type.
"""
import datetime
import pathlib
import struct

UPDATE_DATE = datetime.date(2024, 1, 15)


def field_spec(field):
    """(name, width) is a character field; (name, kind, width, decimals) any."""
    if len(field) == 2:
        return field[0], "C", field[1], 0
    return tuple(field)


def field_bytes(kind, width, decimals, value):
    if isinstance(value, bytes):  # stored as it is, padded with blanks
        return value[:width].ljust(width, b" ")
    if kind == "C":
        data = value.encode("cp852") if isinstance(value, str) else bytes(value or b"")
        return data[:width].ljust(width, b" ")
    if kind == "N":
        if value is None:
            return b" " * width
        text = f"{value:{width}.{decimals}f}" if decimals else f"{int(value):{width}d}"
        assert len(text) <= width, (value, width)
        return text.encode("ascii")
    if kind == "D":
        return (value.strftime("%Y%m%d") if value else " " * 8).encode("ascii")
    if kind == "L":
        return b"T" if value else b"F"
    raise ValueError(kind)


def dbf_bytes(fields, records, deleted=(), date=UPDATE_DATE):
    """fields: see field_spec; records: [tuple of values]; deleted: the
    0-based numbers of the records to mark deleted."""
    specs = [field_spec(f) for f in fields]
    record_size = 1 + sum(spec[2] for spec in specs)
    header_size = 32 + 32 * len(specs) + 1
    out = bytearray(struct.pack("<B3BIHH20x", 0x03, date.year - 1900, date.month, date.day,
                                len(records), header_size, record_size))
    for name, kind, width, decimals in specs:
        raw = name.upper().encode("ascii")
        assert len(raw) <= 10
        out += raw.ljust(11, b"\0") + kind.encode("ascii") + bytes(4) + bytes([width, decimals]) + bytes(14)
    out += b"\x0d"
    for number, values in enumerate(records):
        out += b"*" if number in deleted else b" "
        for (_, kind, width, decimals), value in zip(specs, values):
            out += field_bytes(kind, width, decimals, value)
    out += b"\x1a"
    return bytes(out)


def write_dbf(path, fields, records, deleted=(), date=UPDATE_DATE):
    pathlib.Path(path).write_bytes(dbf_bytes(fields, records, deleted, date))
