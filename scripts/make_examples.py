#!/usr/bin/env python3
"""Writes the sample tables of examples/ and, beside them in examples/expected/, the
delimited text each one exports to. The expected files are worked out here from the
export rules on their own, so comparing them with the program's output checks it.

Usage: scripts/make_examples.py [DIR]   (default: examples next to this script)
"""
import os
import struct
import sys


def table(fields, records, memo_file=False):
    """fields: (name, type, length, decimals); records: (deleted, [stored text])."""
    has_memo = any(f[1] == "M" for f in fields)
    header_length = 32 + 32 * len(fields) + 1
    record_length = 1 + sum(f[2] for f in fields)
    out = bytearray()
    out += bytes([0x83 if has_memo else 0x03, 126, 12, 22])
    out += struct.pack("<IHH", len(records), header_length, record_length)
    out += bytes(20)
    for name, kind, length, decimals in fields:
        d = bytearray(32)
        d[0:len(name)] = name.encode("ascii")
        d[11] = ord(kind)
        if kind == "C":
            d[16], d[17] = length & 0xFF, length >> 8
        else:
            d[16], d[17] = length, decimals
        out += d
    out += b"\x0d"
    for deleted, values in records:
        rec = bytearray(b"*" if deleted else b" ")
        for (name, kind, length, decimals), v in zip(fields, values):
            v = v.encode("cp437")[:length]
            rec += v.rjust(length) if kind == "N" else v.ljust(length)
        out += rec
    out += b"\x1a"
    return bytes(out)


def stored(fields, values):
    res = []
    for (name, kind, length, decimals), v in zip(fields, values):
        v = v.encode("cp437")[:length]
        res.append(v.rjust(length) if kind == "N" else v.ljust(length))
    return res


# --- The export rules, written out for the expected files.

def plain_value(kind, raw):
    if kind == "C":
        return b'"' + raw.rstrip(b" ") + b'"'
    if kind in "NDL":
        return raw.lstrip(b" ")
    return b""


def number_text(value_text, width, decimals):
    """Round half up on the decimal digits as written; blanks on the left; '*' on overflow."""
    from decimal import Decimal, ROUND_HALF_UP
    d = Decimal(value_text)
    q = d.quantize(Decimal(1).scaleb(-decimals), rounding=ROUND_HALF_UP)
    text = f"{abs(q):.{decimals}f}"
    if q < 0 and q != 0:
        text = "-" + text
    if len(text) > width:
        return None
    return text.rjust(width)


def read_number(raw):
    s = raw.decode("latin-1").lstrip(" \t\r\n")
    sign, i = "", 0
    if s[:1] in "+-" and s[:1]:
        sign, i = ("-" if s[0] == "-" else ""), 1
    digits = ""
    while i < len(s) and s[i].isdigit():
        digits += s[i]
        i += 1
    frac = ""
    if i < len(s) and s[i] == ".":
        i += 1
        while i < len(s) and s[i].isdigit():
            frac += s[i]
            i += 1
    if not digits and not frac:
        return "0"
    return sign + (digits or "0") + ("." + frac if frac else "")


def typed_value(kind, length, decimals, raw):
    if kind == "C":
        return b'"' + raw.rstrip(b" ") + b'"'
    if kind == "N":
        text = number_text(read_number(raw), length, decimals)
        assert text is not None, "the samples hold no overflow"
        return text.lstrip(" ").encode()
    if kind == "D":
        s = raw[:8].decode("latin-1")
        if len(s) == 8 and s.isdigit():
            y, m, d = int(s[:4]), int(s[4:6]), int(s[6:])
            if y < 100:
                y += 1900
            leap = (y % 4 == 0 and y % 100 != 0) or y % 400 == 0
            days = [31, 29 if leap else 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31]
            if y < 3000 and 1 <= m <= 12 and 1 <= d <= days[m - 1]:
                return f"{y:04d}{m:02d}{d:02d}".encode()
        return b""
    if kind == "L":
        return b"T" if raw[:1] in (b"T", b"t", b"Y", b"y") else b"F"
    raise ValueError(kind)


def export(fields, records):
    memo = any(f[1] == "M" for f in fields)
    out = bytearray()
    for deleted, values in records:
        parts = []
        for f, raw in zip(fields, stored(fields, values)):
            if f[1] == "M":
                continue
            parts.append(typed_value(f[1], f[2], f[3], raw) if memo else plain_value(f[1], raw))
        out += b",".join(parts) + b"\r\n"
    if records:
        out += b"\x1a"
    return bytes(out)


SALES_FIELDS = [("NAME", "C", 20, 0), ("CITY", "C", 15, 0), ("AMOUNT", "N", 12, 2),
                ("QTY", "N", 6, 0), ("BORN", "D", 8, 0), ("ACTIVE", "L", 1, 0),
                ("NOTE", "C", 60, 0)]
SALES = [
    (False, ["Smith", "London", "1234.50", "12", "19500317", "T", "first customer"]),
    (False, ["  Jones", "Paris", "-17.25", "3", "19871231", "F", 'said "hello"']),
    (True, ["M\u00fcller", "Z\u00fcrich", "0.00", "0", "", "?", "deleted, still exported"]),
    (False, ["", "", "", "", "", "", ""]),
    (False, ["O'Hara", "Dublin", "999999999.99", "999999", "20000229", "Y", "a" * 60]),
    (False, ["\u2591\u2592\u2593 box", "\u00c9vora", "  7.5", "-1", "19991301", "N", "ends with blanks   "]),
]

PEOPLE_FIELDS = [("NAME", "C", 10, 0), ("AGE", "N", 3, 0), ("BORN", "D", 8, 0), ("ACTIVE", "L", 1, 0)]
PEOPLE = [
    (False, ["Smith", "42", "19500317", "T"]),
    (False, ["Brown", "7", "20190101", "F"]),
    (False, ["Green", "", "", ""]),
]

NOTES_FIELDS = [("TITLE", "C", 20, 0), ("PRICE", "N", 8, 2), ("BODY", "M", 10, 0),
                ("WHEN", "D", 8, 0), ("DONE", "L", 1, 0), ("COUNT", "N", 4, 0)]
NOTES = [
    (False, ["Shopping", "12.5", "1", "20240115", "T", "3"]),
    (False, ["Blank fields", "", "", "", "", ""]),
    (False, ["Odd values", " 1.005", "2", "19870229", "?", "7x"]),
    (True, ["Deleted", "-0.004", "3", "00870303", "y", "-12"]),
]
# A memo file is opened, never read: a small one with one block is enough.
NOTES_DBT = struct.pack("<I", 4) + bytes(508) + b"Buy bread.\x1a\x1a".ljust(512, b"\0") * 3

EMPTY_FIELDS = [("NAME", "C", 10, 0), ("AMOUNT", "N", 8, 2)]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "examples")
    os.makedirs(os.path.join(target, "expected"), exist_ok=True)
    samples = {
        "SALES": (SALES_FIELDS, SALES),
        "PEOPLE": (PEOPLE_FIELDS, PEOPLE),
        "NOTES": (NOTES_FIELDS, NOTES),
        "EMPTY": (EMPTY_FIELDS, []),
    }
    for name, (fields, records) in samples.items():
        with open(os.path.join(target, name + ".DBF"), "wb") as f:
            f.write(table(fields, records))
        with open(os.path.join(target, "expected", name + ".ASC"), "wb") as f:
            f.write(export(fields, records))
    with open(os.path.join(target, "NOTES.DBT"), "wb") as f:
        f.write(NOTES_DBT)


if __name__ == "__main__":
    main()
