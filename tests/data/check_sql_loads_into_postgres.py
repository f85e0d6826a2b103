"""Writes tables of every kind the SQL export meets, exports them with `quarnel1 --sql`,
loads the scripts with plain psql into a private PostgreSQL server that the test starts and
stops itself, reads the values back and compares them with the expected ones. A script
meeting a table that already exists stops at its CREATE TABLE: its data, SQL or not, is
never run.

Usage: check_sql_loads_into_postgres.py PROGRAM
Exits 77 (skipped) where no PostgreSQL server is installed.
"""
import datetime
import decimal
import json
import os
import signal
import struct
import subprocess
import sys
import tempfile

from check_csv_with_dbfread import block, dbase3_memo, fox_memo, reported
from postgres_server import PostgresServer, Unavailable


def table_bytes(version, fields, records, driver=0):
    """fields: (name, type, length, decimals, flags); records: (deleted, [field bytes]).
    The dBASE III layout, Visual FoxPro's (0x30, with its backlink) and dBASE 7's (0x04)."""
    dbase7, vfp = version in (0x04, 0x8C), version in (0x30, 0x31)
    head, size, type_at, length_at = (68, 48, 32, 33) if dbase7 else (32, 32, 11, 16)
    backlink = 263 if vfp else 0
    length = 1 + sum(f[2] for f in fields)
    out = bytearray(head)
    out[0:12] = struct.pack('<B3BIHH', version, 124, 1, 1, len(records), head + size * len(fields) + 1 + backlink,
                            length)
    out[29] = driver
    offset = 1
    for name, kind, width, decimals, flags in fields:
        d = bytearray(size)
        d[0:len(name)] = name
        d[type_at] = ord(kind)
        d[length_at], d[length_at + 1] = width, decimals
        if vfp:
            d[12:16] = struct.pack('<I', offset)
            d[18] = flags
        offset += width
        out += d
    out += b'\r' + bytes(backlink)
    for deleted, values in records:
        row = b'*' if deleted else b' '
        for field, value in zip(fields, values):
            assert len(value) <= field[2], (field, value)
            row += value.ljust(field[2], b' ' if field[1] in 'CNDLFM' else b'\0')
        out += row
    return bytes(out + b'\x1a')


def f(name, kind, width, decimals=0, flags=0):
    return (name, kind, width, decimals, flags)


def julian(day):
    return (day - datetime.date(1, 1, 1)).days + 1721426


def write_fixtures(work):
    """The tables; returns {table name in the database: (columns with types, rows)}."""
    def write(name, data):
        with open(os.path.join(work, name), 'wb') as out:
            out.write(data)

    expected = {}

    # A code page from the driver byte (CP850); a deleted record, left out.
    cp = 'cp850'
    write('CP850.DBF', table_bytes(0x03, [f('STRAßE'.encode(cp), 'C', 20), f(b'N', 'N', 8, 2)],
                                   [(False, ['Hauptstraße 5'.encode(cp), b'   12.50']),
                                    (True, ['Gelöscht'.encode(cp), b''])], driver=0x02))
    expected['cp850'] = ([['STRAßE', 'character varying(20)'], ['N', 'numeric']],
                         [['Hauptstraße 5', decimal.Decimal('12.50')]])

    # Values that would end COPY's data or run as SQL if they were not escaped; names taken
    # twice, a system column's, an empty one and one with a quote and a backslash; NUL
    # bytes in memos (left out, and padding); numbers, dates and logicals of no value.
    memo, blocks = dbase3_memo([b'line1\n\\.\nline3\\end\ttab', b'hello\0\0world', b'meme.\0'])
    fields = [f(b'NAME', 'C', 30), f(b'NOTE', 'M', 10), f(b'A', 'C', 3), f(b'A', 'C', 3), f(b'xmin', 'C', 3),
              f(b'a"b\\c', 'C', 3), f(b'', 'C', 3), f(b'AMOUNT', 'N', 12), f(b'WHEN', 'D', 8), f(b'OK', 'L', 1)]
    write('TRICKY.DBF', table_bytes(0x83, fields, [
        (False, [b'tab\there', block(blocks[0]), b'x', b'y', b'z', b'q', b'e', b'  9e99999999', b'20240229', b'?']),
        (False, [b'', block(blocks[1]), b'', b'', b'', b'', b'', b'       1.5e3', b'', b'T']),
        (False, [b'\\.', block(blocks[2]), b'', b'', b'', b'', b'', b'', b'19870229', b'n']),
        (False, [b'back\\slash\r\nCRLF', block(0), b'', b'', b'', b'', b'', b'      -0.250', b'19991231', b' ']),
    ]))
    write('TRICKY.DBT', memo)
    vc3 = 'character varying(3)'
    expected['tricky'] = (
        [['NAME', 'character varying(30)'], ['NOTE', 'text'], ['A', vc3], ['A_2', vc3], ['xmin_2', vc3],
         ['a"b\\c', vc3], ['field_7', vc3], ['AMOUNT', 'numeric'], ['WHEN', 'date'], ['OK', 'boolean']],
        [['tab\there', 'line1\n\\.\nline3\\end\ttab', 'x', 'y', 'z', 'q', 'e', None, '2024-02-29', None],
         ['', 'helloworld', '', '', '', '', '', decimal.Decimal('1.5e3'), None, True],
         ['\\.', 'meme.', '', '', '', '', '', None, None, False],
         ['back\\slash\r\nCRLF', None, '', '', '', '', '', decimal.Decimal('-0.250'), '1999-12-31', None]])

    # Visual FoxPro: null bits, the binary kinds, a picture and a binary block in a memo field.
    memo, blocks = fox_memo([(0, b'\x89PNG\x00\x01'), (1, 'café'.encode('cp1252')), (0, b'\x00binary')])
    fields = [f(b'NAME', 'C', 10, flags=2), f(b'QTY', 'I', 4, flags=2), f(b'PRICE', 'Y', 8), f(b'WEIGHT', 'B', 8),
              f(b'STAMP', 'T', 8), f(b'BIN', 'Q', 6), f(b'PIC', 'G', 4), f(b'MEMO', 'M', 4),
              f(b'_NullFlags', '0', 1, flags=1)]
    stamp = struct.pack('<II', julian(datetime.date(2024, 1, 1)), 10 * 3600 * 1000 + 499)
    write('VFP.DBF', table_bytes(0x30, fields, [
        (False, [b'Ann', struct.pack('<i', 5), struct.pack('<q', 123456), struct.pack('<d', 2.5), stamp,
                 b'\x00\x01\xff\x00\x00\x03', struct.pack('<I', blocks[0]), struct.pack('<I', blocks[1]),
                 bytes([0b100])]),
        (False, [b'', b'', struct.pack('<q', -1), struct.pack('<d', float('inf')), bytes(8), b'abcdef',
                 bytes(4), struct.pack('<I', blocks[2]), bytes([0b011])]),
    ], driver=0x03))
    write('VFP.FPT', memo)
    expected['vfp'] = (
        [['NAME', 'character varying(10)'], ['QTY', 'integer'], ['PRICE', 'numeric(19,4)'],
         ['WEIGHT', 'double precision'], ['STAMP', 'timestamp(0) without time zone'], ['BIN', 'bytea'],
         ['PIC', 'bytea'], ['MEMO', 'text']],
        [['Ann', 5, decimal.Decimal('12.3456'), 2.5, '2024-01-01T10:00:00', '\\x0001ff', '\\x89504e470001', 'café'],
         [None, None, decimal.Decimal('-0.0001'), 'Infinity', None, '\\x616263646566', None, None]])

    # dBASE 7: a long name, the ordered integer and double, a timestamp to the millisecond.
    moment = datetime.datetime(2024, 1, 1, 10, 20, 30, 123000)
    ms = (moment - datetime.datetime(1970, 1, 1)) // datetime.timedelta(milliseconds=1) + 62135683200000
    ordered = bytearray(struct.pack('>d', 1.25))
    ordered[0] ^= 0x80
    write('DB7.DBF', table_bytes(0x04, [f(b'ID', '+', 4), f(b'AMT', 'O', 8), f(b'AT', '@', 8),
                                        f(b'a_name_longer_than_ten', 'C', 5)],
                                 [(False, [struct.pack('>I', 7 ^ 0x80000000), bytes(ordered),
                                           struct.pack('>d', ms), b'long'])]))
    expected['db7'] = (
        [['ID', 'integer'], ['AMT', 'double precision'], ['AT', 'timestamp(3) without time zone'],
         ['a_name_longer_than_ten', 'character varying(5)']],
        [[7, 1.25, '2024-01-01T10:20:30.123', 'long']])

    # Numbers at the edges of what numeric holds: an exponent of 2^30 - 1 is refused even
    # on a zero, 131072 digits before the point and 16383 after it are not.
    edges = [(b'0e1073741823', None), (b'0e1073741822', 0), (b'1e131071', decimal.Decimal('1e131071')),
             (b'1e131072', None), (b'1e-16383', decimal.Decimal('1e-16383')), (b'0.1e-16383', None)]
    write('EDGES.DBF', table_bytes(0x03, [f(b'N', 'N', 20)], [(False, [text.rjust(20)]) for text, _ in edges]))
    expected['edges'] = ([['N', 'numeric']], [[value] for _, value in edges])

    # A table named as a system catalog: its records go into the table made, not the catalog.
    write('PG_DESCRIPTION.DBF', table_bytes(0x03, [f(b'objoid', 'N', 5), f(b'classoid', 'N', 5), f(b'objsubid', 'N', 1),
                                                   f(b'description', 'C', 10)],
                                            [(False, [b'1', b'1259', b'0', b'planted'])]))

    # A record holding SQL, for a script that meets its table already there.
    write('EVIL.DBF', table_bytes(0x03, [f(b'CMD', 'C', 40)], [(False, [b'ROLLBACK; DROP TABLE victim;'])]))

    # Table names: case, letters beyond ASCII, a byte that is not UTF-8, a name taken twice.
    one = table_bytes(0x03, [f(b'V', 'C', 2)], [(False, [b'ok'])])
    write('Mixed Ünï.DBF', one)
    write(b'caf\xe9.DBF'.decode('utf-8', 'surrogateescape'), one)
    os.mkdir(os.path.join(work, 'sub'))
    write('sub/cp850.dbf', one)
    return expected


def columns_and_rows(server, database, table):
    query = f'''
        SELECT json_build_array(
          (SELECT json_agg(json_build_array(attname, format_type(atttypid, atttypmod)) ORDER BY attnum)
             FROM pg_attribute WHERE attrelid = '"{table}"'::regclass AND attnum > 0),
          (SELECT coalesce(json_agg(json_build_array(t.*) ORDER BY t.ctid), '[]') FROM "{table}" t))'''
    # Rows as arrays of their values: row_to_json keeps names taken twice apart by place.
    query = query.replace('json_build_array(t.*)', '(SELECT json_agg(value) FROM json_each(row_to_json(t)))')
    run = server.psql('-A', '-t', '-c', query, database=database, check=False)
    if run.returncode != 0:
        return run.stderr.decode(errors='replace'), None
    columns, rows = json.loads(run.stdout.decode(), parse_float=decimal.Decimal, parse_int=decimal.Decimal)
    return columns, rows


def normal(value):
    """A value as the JSON of the server gives it, for comparison."""
    if isinstance(value, float):
        return decimal.Decimal(repr(value))
    if isinstance(value, decimal.Decimal):
        return value.normalize()
    if isinstance(value, int) and not isinstance(value, bool):
        return decimal.Decimal(value)
    return value


def main():
    program = os.path.abspath(sys.argv[1])
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)

    for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        signal.signal(sig, lambda *_: sys.exit(1))
    try:
        server = PostgresServer()
    except Unavailable as e:
        print(f'skipped: {e}')
        return 77
    with tempfile.TemporaryDirectory() as work, server:
        os.chmod(work, 0o755)
        expected = write_fixtures(work)

        def export(*args, cwd=work):
            run = subprocess.run([program, '--sql', *args], cwd=cwd, capture_output=True, timeout=120)
            return run.returncode, run.stdout.decode(errors='replace'), run.stderr.decode(errors='replace')

        # Each table its own script, beside it, loaded with psql -f.
        status, out, err = export('CP850.DBF', 'TRICKY.DBF', 'VFP.DBF', 'DB7.DBF', 'EVIL.DBF', 'EDGES.DBF',
                                  'PG_DESCRIPTION.DBF')
        check(status == 0, f'export: status {status}: {err}')
        check('TRICKY.DBF: 2 values that are no number, date or logical left empty, the first in record 1, '
              'field AMOUNT\n' in err and
              'TRICKY.DBF: 2 NUL bytes left out of text, the first in record 2, field NOTE\n' in err,
              f'export: standard error {err!r}')
        check(out.splitlines()[:2] == ['CP850.sql: 1 record', 'TRICKY.sql: 4 records'], f'export: {out!r}')
        server.psql('-c', 'CREATE TABLE victim (x int)')
        for name in ('CP850', 'TRICKY', 'VFP', 'DB7', 'EVIL', 'EDGES', 'PG_DESCRIPTION'):
            run = server.psql('-f', f'{name}.sql', check=False, cwd=work)
            check(run.returncode == 0, f'{name}.sql: psql status {run.returncode}: {run.stderr.decode()}')
        for table, (columns, rows) in expected.items():
            got_columns, got_rows = columns_and_rows(server, 'postgres', table)
            check(got_columns == columns, f'{table}: columns {got_columns}')
            want = [[normal(v) for v in row] for row in rows]
            got = [[normal(v) for v in row] for row in got_rows or []]
            check(got == want, f'{table}: rows\n  {got}\n  want\n  {want}')

        planted = server.psql('-A', '-t', '-c', 'SELECT (SELECT count(*) FROM pg_catalog.pg_description WHERE '
                              'description = \'planted\'), (SELECT count(*) FROM public.pg_description)')
        check(planted.stdout.decode().strip() == '0|1', f'pg_description: catalog and table: {planted.stdout}')

        # Loaded again: the table is there, CREATE TABLE fails and psql stops before the
        # data, whose record would otherwise drop the victim.
        run = server.psql('-f', 'EVIL.sql', check=False, cwd=work)
        check(run.returncode == 3 and b'already exists' in run.stderr, f'EVIL.sql again: {run.returncode} {run.stderr}')
        count = server.psql('-A', '-t', '-c', 'SELECT (SELECT count(*) FROM evil), to_regclass(\'victim\') IS NOT NULL')
        check(count.stdout.decode().strip() == '1|t', f'EVIL.sql again: evil and victim: {count.stdout}')

        # Several tables into one script on standard output, piped into psql: their names
        # as their files', one taken twice; deleted records kept.
        server.psql('-c', 'CREATE DATABASE second')
        status, script, err = export('--keep-deleted', '-o', '-', 'Mixed Ünï.DBF',
                                     b'caf\xe9.DBF'.decode('utf-8', 'surrogateescape'), 'CP850.DBF', 'sub/cp850.dbf')
        check(status == 0, f'one script: status {status}: {err}')
        run = server.psql('-f', '-', database='second', input=script.encode(), check=False)
        check(run.returncode == 0, f'one script: psql status {run.returncode}: {run.stderr.decode()}')
        tables = server.psql('-A', '-t', '-c', 'SELECT string_agg(relname, \'|\' ORDER BY relname) FROM pg_class '
                             'WHERE relkind = \'r\' AND relnamespace = \'public\'::regnamespace', database='second')
        check(tables.stdout.decode().strip() == 'caf_|cp850|cp850_2|mixed Ünï', f'one script: tables {tables.stdout}')
        columns, rows = columns_and_rows(server, 'second', 'cp850')
        check(columns[0] == ['_deleted', 'boolean'] and rows == [[False, 'Hauptstraße 5', decimal.Decimal('12.50')],
                                                                 [True, 'Gelöscht', None]],
              f'kept deleted: {columns} {rows}')

        # A table cut short while its part of a script on standard output goes out: what
        # went out ends in lines that its COPY refuses, so psql stops there with the table
        # before it loaded and nothing of it or of the table after it.
        row = (False, [b'x' * 250])
        with open(os.path.join(work, 'BIG.DBF'), 'wb') as out:
            out.write(table_bytes(0x03, [f(b'T', 'C', 250)], [row] * 160000))
        size = os.path.getsize(os.path.join(work, 'BIG.DBF'))
        with tempfile.TemporaryFile() as err:
            run = subprocess.Popen([program, '--sql', '-o', '-', 'CP850.DBF', 'BIG.DBF', 'EVIL.DBF'], cwd=work,
                                   stdout=subprocess.PIPE, stderr=err)
            script = b''
            copy = b'COPY :"quarnel_schema"."big"'
            while (copy not in script or len(script) - script.find(copy) < 100000) and \
                    run.poll() is None:
                script += run.stdout.read1(65536)
            # The program now waits on the full pipe, far from the end of the table.
            os.truncate(os.path.join(work, 'BIG.DBF'), size // 2)
            script += run.stdout.read()
            status = run.wait(timeout=120)
            err.seek(0)
            said = err.read().decode(errors='replace')
        check(status == 1 and 'BIG.DBF: export failed: ' in said and
              'EVIL.DBF: left out, the script failed at an earlier table\n' in said, f'cut short: {status} {said!r}')
        server.psql('-c', 'CREATE DATABASE third')
        load = server.psql('-f', '-', database='third', input=script, check=False)
        check(load.returncode == 3, f'cut short: psql status {load.returncode}: {load.stderr.decode()}')
        tables = server.psql('-A', '-t', '-c', 'SELECT string_agg(relname, \'|\' ORDER BY relname) FROM pg_class '
                             'WHERE relkind = \'r\' AND relnamespace = \'public\'::regnamespace', database='third')
        check(tables.stdout.decode().strip() == 'cp850', f'cut short: tables {tables.stdout}')
    return reported(failures)


if __name__ == '__main__':
    sys.exit(main())
