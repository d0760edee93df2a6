#!/usr/bin/python3
"""Writes the demo tables pkwiu_cn.dbf and as.dbf byte by byte.

pkwiu_cn.dbf: a few dozen rows of a PKWiU 2015 -> CN 2016 correspondence
table (the structure of the real one: PKWIU_2015 C12, CN_2016 C12, OPIS C100,
DATA_OD D8, UWAGI C20). as.dbf: products (INDEKS C15, NAZWA C60, PKWIU C14,
WEXTAR C10, CENA N12.2, JM C5, DATA_ZM D8, ILOSC N10.3, VAT C3) with full,
partial, unmatched and blank codes and one deleted record.

Texts are written in code page 1250. Run from anywhere:
    /usr/bin/python3 examples/make_examples.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def field_bytes(value, ftype, length, decimals):
    if ftype == "C":
        raw = value.encode("cp1250")
        return raw[:length].ljust(length, b" ")
    if ftype == "D":
        return (value or "").ljust(8).encode("ascii")
    if ftype == "N":
        if value is None:
            return b" " * length
        return f"{value:{length}.{decimals}f}".encode("ascii")
    raise ValueError(ftype)


def write_dbf(path, fields, rows, deleted=(), date=(2025, 3, 14)):
    """fields: (name, type, length, decimals); rows: tuples of values."""
    record_length = 1 + sum(f[2] for f in fields)
    header_length = 32 + 32 * len(fields) + 1
    out = bytearray()
    out += struct.pack("<B3BIHH20x", 0x03, date[0] - 1900, date[1], date[2], len(rows),
                       header_length, record_length)
    for name, ftype, length, decimals in fields:
        out += struct.pack("<11sc4xBB14x", name.encode("ascii"), ftype.encode("ascii"), length, decimals)
    out += b"\r"
    for i, row in enumerate(rows, start=1):
        out += b"*" if i in deleted else b" "
        for value, (name, ftype, length, decimals) in zip(row, fields):
            out += field_bytes(value, ftype, length, decimals)
    out += b"\x1a"
    with open(path, "wb") as f:
        f.write(out)


CORRESPONDENCE_FIELDS = [("PKWIU_2015", "C", 12, 0), ("CN_2016", "C", 12, 0), ("OPIS", "C", 100, 0),
                         ("DATA_OD", "D", 8, 0), ("UWAGI", "C", 20, 0)]

# (PKWiU 2015, CN 2016, description, note)
CORRESPONDENCE = [
    ("01.11.11.0", "1001 11 00", "Pszenica durum", "PRODCOM 01111100"),
    ("01.11.11.0", "1001 19 00", "Pszenica durum", "PRODCOM 01111100"),
    ("01.11.12.0", "1001 91 20", "Pszenica, z wyłączeniem pszenicy durum", ""),
    ("01.11.12.0", "1001 99 00", "Pszenica, z wyłączeniem pszenicy durum", ""),
    ("01.11.20.0", "1005 10 13", "Kukurydza", ""),
    ("01.11.31.0", "1003 10 00", "Jęczmień", ""),
    ("01.11.32.0", "1002 10 00", "Żyto", ""),
    ("01.11.33.0", "1004 10 00", "Owies", ""),
    ("01.13.11.0", "0709 20 00", "Szparagi", ""),
    ("01.13.12.0", "0704 90 10", "Kapusta", ""),
    ("01.13.34.0", "0706 10 00", "Marchew i rzepa", ""),
    ("01.13.43.0", "0703 10 11", "Cebula", ""),
    ("01.13.51.0", "0701 90 50", "Ziemniaki", "PRODCOM 01135100"),
    ("01.24.10.0", "0808 10 80", "Jabłka", ""),
    ("01.24.21.0", "0808 30 90", "Gruszki", ""),
    ("01.25.12.0", "0810 10 00", "Truskawki", ""),
    ("01.41.20.0", "0401 20 11", "Mleko surowe krowie", ""),
    ("01.47.21.0", "0407 21 00", "Jaja kurze w skorupkach, świeże", ""),
    ("10.11.11.0", "0201 10 00", "Mięso wołowe, świeże lub schłodzone", ""),
    ("10.11.11.0", "0201 20 20", "Mięso wołowe, świeże lub schłodzone", ""),
    ("10.11.12.0", "0203 11 10", "Mięso wieprzowe, świeże lub schłodzone", ""),
    ("10.13.14.0", "1601 00 91", "Kiełbasy i podobne wyroby z mięsa", ""),
    ("10.51.11.0", "0401 10 10", "Mleko przetworzone, płynne", ""),
    ("10.51.40.3", "0406 90 99", "Sery twarde", ""),
    ("10.61.21.0", "1101 00 11", "Mąka pszenna", ""),
    ("10.71.11.0", "1905 90 30", "Chleb świeży", ""),
    ("10.82.22.0", "1806 31 00", "Czekolada w blokach, nadziewana", ""),
    ("11.05.10.0", "2203 00 01", "Piwo słodowe", ""),
    ("16.10.10.0", "4407 11 10", "Drewno iglaste, przetarte", ""),
    ("20.14.23.0", "2905 39 95", "Diole i alkohole wielowodorotlenowe", ""),
    ("22.21.21.0", "3917 21 10", "Rury i przewody sztywne z polimerów etylenu", ""),
    ("25.73.10.0", "8201 10 00", "Narzędzia ręczne do rolnictwa", ""),
    ("27.51.11.0", "8418 10 20", "Chłodziarko-zamrażarki", ""),
    ("28.30.10.0", "8701 91 10", "Ciągniki jednoosiowe", ""),
    ("31.01.11.0", "9403 10 51", "Meble biurowe metalowe", ""),
    ("32.30.14.0", "9506 91 10", "Sprzęt do ćwiczeń fizycznych", ""),
]

PRODUCT_FIELDS = [("INDEKS", "C", 15, 0), ("NAZWA", "C", 60, 0), ("PKWIU", "C", 14, 0), ("WEXTAR", "C", 10, 0),
                  ("CENA", "N", 12, 2), ("JM", "C", 5, 0), ("DATA_ZM", "D", 8, 0), ("ILOSC", "N", 10, 3),
                  ("VAT", "C", 3, 0)]

# (index, name, PKWiU, unit, price, VAT); the record numbers in DELETED are deleted.
PRODUCTS = [
    ("P000001", "Pszenica durum, ziarno", "01.11.11.0", "t", 1450.00, "8"),
    ("P000002", "Pszenica ozima konsumpcyjna", "01.11.12.0", "t", 980.00, "8"),
    ("P000003", "Kukurydza na ziarno", "01.11.20", "t", 820.50, "8"),
    ("P000004", "Jęczmień browarny", "01.11.31.0", "t", 900.00, "8"),
    ("P000005", "Zboża - grupa", "01.11", "t", None, "8"),
    ("P000006", "Ziemniaki jadalne", "01.13.51.0", "kg", 1.35, "8"),
    ("P000007", "Cebula żółta", "PKWiU 01.13.43", "kg", 2.10, "8"),
    ("P000008", "Jabłka deserowe", "01.24.10.0", "kg", 3.40, "8"),
    ("P000009", "Truskawki świeże", "01.25.1", "kg", 12.00, "8"),
    ("P000010", "Mleko surowe", "01.41.20.0", "l", 2.05, "8"),
    ("P000011", "Jaja kurze klasa L", "01.47.21.0.01", "szt", 0.85, "8"),
    ("P000012", "Antrykot wołowy", "10.11.11.0", "kg", 69.90, "5"),
    ("P000013", "Schab wieprzowy", "10.11.12", "kg", 22.90, "5"),
    ("P000014", "Kiełbasa śląska", "10.13.14.0", "kg", 24.50, "5"),
    ("P000015", "Ser żółty gouda", "10.51.40.3", "kg", 32.00, "5"),
    ("P000016", "Mąka pszenna typ 500", "10.61.21.0", "kg", 2.99, "5"),
    ("P000017", "Chleb żytni", "10.71.1", "szt", 6.50, "5"),
    ("P000018", "Czekolada nadziewana", "10.82.22.0", "szt", 5.49, "23"),
    ("P000019", "Piwo jasne pełne", "11.05.10.0", "szt", 3.99, "23"),
    ("P000020", "Deska sosnowa", "16.10.10", "m3", 1290.00, "23"),
    ("P000021", "Rura PE 32 mm", "22.21.21.0", "mb", 4.20, "23"),
    ("P000022", "Motyka ogrodowa", "25.73.10.0", "szt", 39.00, "23"),
    ("P000023", "Lodówka dwudrzwiowa", "27.51.11.0", "szt", 2199.00, "23"),
    ("P000024", "Ciągnik jednoosiowy", "28.30.1", "szt", 8900.00, "23"),
    ("P000025", "Biurko metalowe", "31.01.11.0", "szt", 749.00, "23"),
    ("P000026", "Rowerek treningowy", "32.30.14.0", "szt", 1150.00, "23"),
    ("P000027", "Usługa transportowa", "49.41.19.0", "usł", 350.00, "23"),
    ("P000028", "Usługa doradcza", "70.22.1", "godz", 200.00, "23"),
    ("P000029", "Towar bez klasyfikacji", "", "szt", 10.00, "23"),
    ("P000030", "Towar do ustalenia", "brak", "szt", 10.00, "23"),
    ("P000031", "Żyto (wycofane)", "01.11.32.0", "t", 610.00, "8"),
    ("P000032", "Owies paszowy", "01.11.33.0", "t", 700.00, "8"),
    ("P000033", "Kapusta biała", "01.13.1", "kg", 1.60, "8"),
    ("P000034", "Marchew myta", "01.13.34.0", "kg", 1.90, "8"),
    ("P000035", "Gruszki konferencja", "01.24.21", "kg", 5.20, "8"),
    ("P000036", "Narzędzie specjalne", "99.99.99.9", "szt", 120.00, "23"),
]
DELETED_PRODUCTS = {31}


def main():
    write_dbf(os.path.join(HERE, "pkwiu_cn.dbf"), CORRESPONDENCE_FIELDS,
              [(p, c, opis, "20160101", note) for p, c, opis, note in CORRESPONDENCE])
    write_dbf(os.path.join(HERE, "as.dbf"), PRODUCT_FIELDS,
              [(idx, name, code, "", price, unit, "20250301", 100.0, vat)
               for idx, name, code, unit, price, vat in PRODUCTS],
              deleted=DELETED_PRODUCTS)


if __name__ == "__main__":
    main()
