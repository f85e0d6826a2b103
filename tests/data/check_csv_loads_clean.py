"""Writes small tables holding the values that real tables hold and that CSV readers trip
over, exports them with `quarnel1 --csv`, and reads the output back with Python's csv module
and with pandas: every column loads as its type (numbers as numbers, dates as dates), a
value that is none of its type is an empty cell counted on standard error, and no record is
lost.

Usage: check_csv_loads_clean.py PROGRAM
"""
import csv
import datetime
import math
import os
import struct
import subprocess
import sys
import tempfile

import pandas

from check_csv_with_dbfread import reported, table_bytes


def export(program, work, name, *options):
    run = subprocess.run([program, '--csv', *options, name], cwd=work, capture_output=True)
    return run.returncode, run.stderr.decode()


def csv_rows(path):
    with open(path, newline='', encoding='utf-8') as f:
        return list(csv.reader(f))


def main():
    program = os.path.abspath(sys.argv[1])
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)

    with tempfile.TemporaryDirectory() as work:
        def write(name, data):
            with open(os.path.join(work, name), 'wb') as f:
                f.write(data)

        def path(name):
            return os.path.join(work, name)

        # A one-column table of nulls: every record a line that the readers keep.
        write('NULLS.DBF', table_bytes(0x03, [(b'Value', 'N', 8, 2)], [(False, [b''])] * 9))
        status, err = export(program, work, 'NULLS.DBF')
        check(status == 0 and err == '', f'nulls: status {status}, {err!r}')
        check(len(csv_rows(path('NULLS.csv'))) == 10, f'nulls: csv module reads {len(csv_rows(path("NULLS.csv")))} rows')
        frame = pandas.read_csv(path('NULLS.csv'))
        check(list(frame.columns) == ['Value'] and len(frame) == 9 and frame['Value'].isna().all(),
              f'nulls: pandas reads {len(frame)} rows of {list(frame.columns)}')

        # Numbers and dates as the writers of the corpus left them: NUL padding, a decimal
        # comma, the overflow mark, stray letters, zeros, an open-ended date, dates that are none.
        fields = [(b'Point_ID', 'N', 8, 0), (b'Price', 'N', 8, 3), (b'Born', 'D', 8, 0), (b'Until', 'D', 8, 0),
                  (b'Ok', 'L', 1, 0)]
        records = [
            (True, [b'  1', b'*******', b'19991231', b'', b'T']),
            (False, [b'3444165\0', b'  68,500', b'19870303', b'99991231', b'T']),
            (False, [b' 1234.\0\0', b'   1.250', b'\0' * 8, b'00000000', b'?']),
            (False, [b'********', b'      7x', b'19870229', b'NotAYear', b'X']),
            (False, [b'  -12', b'', b'', b'20240229', b'n']),
        ]
        write('GOODS.DBF', table_bytes(0x03, fields, records))
        status, err = export(program, work, 'GOODS.DBF')
        check(status == 0, f'goods: status {status}')
        check(err == 'GOODS.DBF: 5 values that are no number, date or logical left empty, '
                     'the first in record 4, field Point_ID\n', f'goods: standard error {err!r}')
        frame = pandas.read_csv(path('GOODS.csv'))
        check(list(frame.columns) == ['Point_ID', 'Price', 'Born', 'Until', 'Ok'], f'goods: header {list(frame.columns)}')
        for column, want in [('Point_ID', [3444165, 1234, None, -12]), ('Price', [68.5, 1.25, None, None])]:
            got = frame[column]
            check(pandas.api.types.is_float_dtype(got), f'goods: {column} loads as {got.dtype}')
            check([None if math.isnan(v) else v for v in got.tolist()] == want, f'goods: {column} {got.tolist()}')
        born = pandas.to_datetime(frame['Born'], format='%Y-%m-%d')
        check([None if pandas.isna(v) else v.date() for v in born] == [datetime.date(1987, 3, 3), None, None, None],
              f'goods: Born {frame["Born"].tolist()}')
        # A day beyond what pandas' timestamps hold: a date all the same.
        until = [row[3] for row in csv_rows(path('GOODS.csv'))[1:]]
        check([datetime.date.fromisoformat(v) if v else None for v in until] ==
              [datetime.date(9999, 12, 31), None, None, datetime.date(2024, 2, 29)], f'goods: Until {until}')
        check([None if pandas.isna(v) else v for v in frame['Ok']] == [True, None, None, False],
              f'goods: Ok {frame["Ok"].tolist()}')

        # With the deleted records: a first column of booleans, and the deleted record's
        # overflow mark counted too, one fewer than before.
        status, err = export(program, work, 'GOODS.DBF', '--keep-deleted')
        check(err.startswith('GOODS.DBF: 6 values that are no number, date or logical left empty, '
                             'the first in record 1, field Price\n'), f'deleted: standard error {err!r}')
        frame = pandas.read_csv(path('GOODS.csv'))
        check(frame.columns[0] == '_deleted' and frame['_deleted'].dtype == bool and
              frame['_deleted'].tolist() == [True, False, False, False, False], f'deleted: {frame.iloc[:, 0].tolist()}')

        # One value: the line agrees.
        write('ONE.DBF', table_bytes(0x03, [(b'D', 'D', 8, 0)], [(False, [b'19000229'])]))
        status, err = export(program, work, 'ONE.DBF')
        check(err == 'ONE.DBF: 1 value that is no number, date or logical left empty, the first in record 1, field D\n',
              f'one: standard error {err!r}')

        # Doubles that are not finite read back as such; a null is empty.
        nan, inf = struct.pack('<d', float('nan')), struct.pack('<d', float('inf'))
        doubles = [struct.pack('<d', 1.5), nan, inf, struct.pack('<d', -float('inf'))]
        write('FLOATS.DBF', table_bytes(0x30, [(b'W', 'B', 8, 2)], [(False, [d]) for d in doubles], backlink=True))
        status, err = export(program, work, 'FLOATS.DBF')
        rows = csv_rows(path('FLOATS.csv'))
        check([r[0] for r in rows[1:]] == ['1.5', 'nan', 'inf', '-inf'], f'floats: {rows}')
        got = pandas.read_csv(path('FLOATS.csv'))['W'].tolist()
        check(got[0] == 1.5 and math.isnan(got[1]) and got[2:] == [math.inf, -math.inf], f'floats: pandas {got}')

        # A memo table without its memo file: refused with the way out named, exported with it.
        write('NOTES.DBF', table_bytes(0x83, [(b'Name', 'C', 6, 0), (b'Note', 'M', 10, 0)],
                                       [(False, [b'ab', b'         1']), (False, [b'cd', b''])]))
        status, err = export(program, work, 'NOTES.DBF')
        check(status == 1 and err == 'NOTES.DBF: memo file NOTES.DBT not found '
                                     '(--ignore-missing-memo exports the table without it)\n',
              f'no memo file: status {status}, {err!r}')
        check(not os.path.exists(path('NOTES.csv')), 'no memo file: a CSV written')
        status, err = export(program, work, 'NOTES.DBF', '--ignore-missing-memo')
        check(status == 0 and err == 'NOTES.DBF: memo file NOTES.DBT not found, memo values left empty\n',
              f'--ignore-missing-memo: status {status}, {err!r}')
        frame = pandas.read_csv(path('NOTES.csv'))
        check(frame['Name'].tolist() == ['ab', 'cd'] and frame['Note'].isna().all(),
              f'--ignore-missing-memo: {frame.to_dict()}')

    return reported(failures)


if __name__ == '__main__':
    sys.exit(main())
