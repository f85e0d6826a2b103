"""Exports each fixture table with the batch program and checks every value of its lines
against what an independent reader (Debian's python3-dbfread) decodes from the table.

Usage: check_with_dbfread.py PROGRAM TABLE...
"""
import datetime
import decimal
import os
import shutil
import subprocess
import sys
import tempfile

import dbfread


def split_line(line):
    """The values of one line: fields separated by commas, character fields in quotes
    (the fixtures hold no comma or quote inside a value)."""
    return [v[1:-1] if v.startswith('"') else v for v in line.split(',')]


def same(kind, text, value):
    if kind in 'CV':
        return text == (value or '')
    if kind in 'NF':
        return (text == '' and value is None) or float(text) == value
    if kind == 'I':
        return int(text) == value
    if kind == 'Y':
        return decimal.Decimal(text) == value and len(text.split('.')[1]) == 4
    if kind == 'B':
        # the shortest text that reads back as the same double: never longer than Python's
        return float(text) == value and len(text) <= len(repr(value))
    if kind == 'T':
        if value is None:
            return text == ''
        value += datetime.timedelta(microseconds=500000)  # to the nearest second
        return text == value.strftime('%Y%m%d%H%M%S')
    if kind == 'D':
        return text == ('' if value is None else value.strftime('%Y%m%d'))
    if kind == 'L':
        return (text in 'TtYy') == value if text else value is None
    raise ValueError('no check for kind ' + kind)


def check(program, table, work):
    name = os.path.basename(table)
    shutil.copy(table, work)
    subprocess.run([program, name], cwd=work, check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(work, name[:-4] + '.ASC'), 'rb') as f:
        out = f.read().decode('latin-1')
    assert out.endswith('\r\n\x1a'), name + ': no end marker'
    lines = out[:-3].split('\r\n')
    dbf = dbfread.DBF(os.path.join(work, name), encoding='latin-1', ignore_missing_memofile=True)
    fields = [f for f in dbf.fields if f.type not in 'M0GPWQ']
    records = list(dbf)
    assert len(lines) == len(records), f'{name}: {len(lines)} lines for {len(records)} records'
    failures = checked = 0
    for number, (line, record) in enumerate(zip(lines, records), 1):
        values = split_line(line)
        assert len(values) == len(fields), f'{name} record {number}: {line!r}'
        for field, text in zip(fields, values):
            checked += 1
            if not same(field.type, text, record[field.name]):
                print(f'{name} record {number} {field.name} ({field.type}): '
                      f'exported {text!r}, read {record[field.name]!r}')
                failures += 1
    return failures, checked


def main():
    program, tables = os.path.abspath(sys.argv[1]), sys.argv[2:]
    failed = checked = 0
    with tempfile.TemporaryDirectory() as work:
        for table in tables:
            f, n = check(program, table, work)
            failed += f
            checked += n
    print(f'{checked - failed} passed, {failed} failed')
    if not checked:
        # A check that found nothing to compare proves nothing: the fixtures are missing.
        print('FAIL: no value was checked: no fixture table was given, or none holds a record')
        return 1
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
