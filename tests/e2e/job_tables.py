"""The job's two input tables as small fixtures, for the failure tests."""
import pathlib

from dbf_bytes import write_dbf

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
