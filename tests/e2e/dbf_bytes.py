"""A minimal DBF writer for test fixtures, byte by byte: dBASE III tables
with character fields only, optionally with deleted records.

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
    11  1   type "C"
    12  4   zero
    16  1   width
    17  1   decimals (0)
    18  14  zero
  0x0D ends the descriptors
  records: a deletion flag (" " or "*"), then each field's bytes, cut or
  filled with blanks to its width
  0x1A ends the file
"""
import struct


def dbf_bytes(fields, records, deleted=()):
    """fields: [(name, width)]; records: [tuple of texts]; deleted: the
    0-based numbers of the records to mark deleted."""
    record_size = 1 + sum(width for _, width in fields)
    header_size = 32 + 32 * len(fields) + 1
    out = bytearray(struct.pack("<B3BIHH20x", 0x03, 124, 1, 15, len(records),
                                header_size, record_size))
    for name, width in fields:
        raw = name.upper().encode("ascii")
        assert len(raw) <= 10
        out += raw.ljust(11, b"\0") + b"C" + bytes(4) + bytes([width, 0]) + bytes(14)
    out += b"\x0d"
    for number, values in enumerate(records):
        out += b"*" if number in deleted else b" "
        for (_, width), value in zip(fields, values):
            data = value.encode("cp852") if isinstance(value, str) else bytes(value)
            out += data[:width].ljust(width, b" ")
    out += b"\x1a"
    return bytes(out)


def write_dbf(path, fields, records, deleted=()):
    with open(path, "wb") as f:
        f.write(dbf_bytes(fields, records, deleted))
