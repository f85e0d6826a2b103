"""Writes tables of the dBASE family as bytes, exports them with `quarnel1 --csv`, reads the
output back with Python's csv module and checks every value against what an independent
reader (Debian's python3-dbfread) decodes from the same table.

Usage: check_csv_with_dbfread.py PROGRAM
"""
import csv
import datetime
import decimal
import io
import os
import re
import struct
import subprocess
import sys
import tempfile

import dbfread


# --- Fixtures, byte by byte.

def table_bytes(version, fields, records, driver=0, backlink=False):
    """fields: (name as bytes, type, length, decimals); records: (deleted, [field bytes])."""
    length = 1 + sum(f[2] for f in fields)
    header_length = 32 + 32 * len(fields) + 1 + (263 if backlink else 0)
    out = bytearray(struct.pack('<B3BIHH', version, 124, 1, 1, len(records), header_length, length))
    out += bytes(17) + bytes([driver]) + bytes(2)
    offset = 1
    for name, kind, size, decimals in fields:
        out += name.ljust(11, b'\0') + kind.encode() + struct.pack('<I', offset) + bytes([size, decimals]) + bytes(14)
        offset += size
    out += b'\r' + (bytes(263) if backlink else b'')
    for deleted, values in records:
        row = b'*' if deleted else b' '
        for (_, _, size, _), value in zip(fields, values):
            assert len(value) <= size
            row += value.ljust(size, b' ')
        out += row
    return bytes(out + b'\x1a')


def dbase3_memo(texts):
    """A dBASE III memo file: 512-byte blocks, each text ended by 0x1A 0x1A. Returns the
    file and the block number of each text."""
    out, blocks = bytearray(512), []
    for text in texts:
        blocks.append(len(out) // 512)
        out += text + b'\x1a\x1a'
        out += bytes(-len(out) % 512)
    out[0:4] = struct.pack('<I', len(out) // 512)
    return bytes(out), blocks


def dbase4_memo(texts):
    """A dBASE IV memo file: block size in the header, each block FF FF 08 00 and a length
    that counts the 8 header bytes; 0x1F after the text, where other readers end it."""
    out, blocks = bytearray(512), []
    out[20:22] = struct.pack('<H', 512)
    for text in texts:
        blocks.append(len(out) // 512)
        out += b'\xff\xff\x08\x00' + struct.pack('<I', 8 + len(text)) + text + b'\x1f\x1f'
        out += bytes(-len(out) % 512)
    out[0:4] = struct.pack('<I', len(out) // 512)
    return bytes(out), blocks


def fox_memo(blocks_of):
    """An .FPT file of 64-byte blocks: (type, data) each, big-endian header."""
    size = 64
    out, blocks = bytearray(512), []
    out[6:8] = struct.pack('>H', size)
    for kind, data in blocks_of:
        blocks.append(len(out) // size)
        out += struct.pack('>II', kind, len(data)) + data
        out += bytes(-len(out) % size)
    out[0:4] = struct.pack('>I', len(out) // size)
    return bytes(out), blocks


def number(text, size):
    return text.rjust(size)


def block(n):
    return str(n).rjust(10).encode()


TRICKY = [b'plain', b'a,b', b'say "hi"', b'two\r\nlines', b'  lead', b'trail  ', b' both ', b'', b'"', b',']


def write_fixtures(work):
    """Writes the tables; returns (file name, encoding for dbfread, extra options, deleted flags)."""
    made = []

    # dBASE III with memo: the awkward values, a memo of more than one block, a memo block
    # beyond the end of the file, deleted records.
    long_memo = b'x' * 700 + b', "and" more\r\n' + b'y' * 300
    memo, blocks = dbase3_memo([b'first memo', long_memo, b' spaced, "quoted"\r\nmemo '])
    fields = [(b'NAME', 'C', 16, 0), (b'AMOUNT', 'N', 9, 2), (b'BORN', 'D', 8, 0), (b'OK', 'L', 1, 0),
              (b'NOTES', 'M', 10, 0)]
    records = []
    for i, text in enumerate(TRICKY):
        memo_field = block(blocks[i % 3]) if i % 4 != 3 else b''
        records.append((i % 3 == 2, [text, number(b'%.2f' % (i * 12.5 - 20), 9), b'19991231' if i % 2 else b'',
                                     b'TFY?'[i % 4:i % 4 + 1], memo_field]))
    records.append((False, [b'lost memo', b'', b'20000229', b'n', block(999)]))
    with open(os.path.join(work, 'DB3.DBF'), 'wb') as f:
        f.write(table_bytes(0x83, fields, records))
    with open(os.path.join(work, 'DB3.DBT'), 'wb') as f:
        f.write(memo)
    made.append(('DB3.DBF', 'cp437', [], [r[0] for r in records]))

    # dBASE IV with memo, in CP850 by its language driver byte: names and values with
    # letters beyond ASCII.
    cp850 = 'cp850'
    memo, blocks = dbase4_memo(['Größe: groß, "sehr"'.encode(cp850), 'Señor Müller\r\nÇà et là'.encode(cp850)])
    fields = [('STRAßE'.encode(cp850), 'C', 20, 0), ('ÄNDERUNG'.encode(cp850), 'M', 10, 0)]
    records = [(False, ['Hauptstraße 5'.encode(cp850), block(blocks[0])]),
               (False, [' Ölweg, 7 '.encode(cp850), block(blocks[1])]),
               (True, ['Gelöscht'.encode(cp850), b''])]
    with open(os.path.join(work, 'DB4.DBF'), 'wb') as f:
        f.write(table_bytes(0x8B, fields, records, driver=0x02))
    with open(os.path.join(work, 'DB4.DBT'), 'wb') as f:
        f.write(memo)
    made.append(('DB4.DBF', cp850, [], [r[0] for r in records]))

    # Visual FoxPro with an .FPT, in CP1251 by a .cpg file that overrides the driver byte;
    # a byte that CP1251 lacks; a picture block; the binary kinds and datetimes whose
    # milliseconds round to the nearest second.
    cp1251 = 'cp1251'
    memo, blocks = fox_memo([(1, 'Примечание, "важное"\r\nвторая строка'.encode(cp1251)),
                             (0, b'\x89PNG binary'), (1, b'')])
    fields = [('ИМЯ'.encode(cp1251), 'C', 12, 0), (b'MEMO', 'M', 4, 0), (b'ID', 'I', 4, 0), (b'PRICE', 'Y', 8, 0),
              (b'WEIGHT', 'B', 8, 2), (b'STAMP', 'T', 8, 0)]
    day = 2451545  # 2000-01-01

    def stamp(days, ms):
        return struct.pack('<II', days, ms)
    moments = [stamp(day, 43199999), stamp(day, 43200250), stamp(day, 86399999), stamp(day + 1, 1), bytes(8),
               stamp(day, 12345678)]
    names = ['Иван', 'Пётр, сын', b'bad \x98 byte', '"Ольга"', '', ' Анна ']
    records = []
    for i, stamp_bytes in enumerate(moments):
        name = names[i] if isinstance(names[i], bytes) else names[i].encode(cp1251)
        records.append((False, [name, struct.pack('<I', blocks[i % 3]), struct.pack('<i', -5 + 1000 * i),
                                struct.pack('<q', 123456789 * (i - 2)), struct.pack('<d', 0.1 * i + 2.5),
                                stamp_bytes]))
    with open(os.path.join(work, 'VFP.DBF'), 'wb') as f:
        f.write(table_bytes(0x30, fields, records, driver=0x03, backlink=True))
    with open(os.path.join(work, 'VFP.FPT'), 'wb') as f:
        f.write(memo)
    with open(os.path.join(work, 'VFP.cpg'), 'wb') as f:
        f.write(b'1251\r\n')
    made.append(('VFP.DBF', cp1251, [], [r[0] for r in records]))
    return made


# --- The expected text of each value.

def moment_text(value):
    """The stored time to the nearest second: the writers store whole seconds a millisecond short."""
    return (value + datetime.timedelta(microseconds=500000)).strftime('%Y-%m-%dT%H:%M:%S')


def expected(kind, value):
    if value is None:
        return ''
    if kind in 'CM':
        return '' if isinstance(value, bytes) else value  # binary memos are empty
    if kind == 'N':
        return value
    if kind == 'D':
        return value.isoformat()
    if kind == 'L':
        return 'true' if value else 'false'
    if kind in 'IY':
        return value
    if kind == 'B':
        return value
    if kind == 'T':
        return moment_text(value)
    raise ValueError('no check for kind ' + kind)


def same(kind, text, value):
    want = expected(kind, value)
    if kind in 'NB':
        return text == '' if want == '' else float(text) == want
    if kind == 'I':
        return int(text) == want
    if kind == 'Y':
        return decimal.Decimal(text) == want and len(text.split('.')[1]) == 4
    return text == want


def read_csv(data):
    assert data.endswith(b'\r\n'), 'no CR LF at the end'
    rows = list(csv.reader(io.StringIO(data.decode('utf-8'), newline='')))
    lines = data.split(b'\r\n')
    return rows, lines


def check_table(program, work, name, encoding, options, deleted_flags):
    failures = []
    stem = name[:-4]
    dbf = dbfread.DBF(os.path.join(work, name), encoding=encoding, char_decode_errors='replace')
    kinds = [f.type for f in dbf.fields]
    live = list(dbf)
    dead = list(dbf.deleted)
    every = []
    for flag in deleted_flags:
        every.append((dead if flag else live).pop(0))
    for keep in (False, True):
        args = [program, '--csv'] + options + (['--keep-deleted'] if keep else []) + [name]
        run = subprocess.run(args, cwd=work, capture_output=True)
        if run.returncode != 0:
            failures.append(f'{name}: status {run.returncode}: {run.stderr!r}')
            continue
        with open(os.path.join(work, stem + '.csv'), 'rb') as f:
            data = f.read()
        rows, _ = read_csv(data)
        want = [r for r, flag in zip(every, deleted_flags) if keep or not flag]
        if keep:
            # A first column tells the deleted records.
            flags = [row.pop(0) for row in rows]
            if flags != ['_deleted'] + ['true' if flag else 'false' for flag in deleted_flags]:
                failures.append(f'{name}: _deleted column {flags}')
        noun = 'record' if len(want) == 1 else 'records'
        if run.stdout.decode() != f'{stem}.csv: {len(want)} {noun}\n':
            failures.append(f'{name}: progress line {run.stdout!r}')
        if rows[0] != dbf.field_names:
            failures.append(f'{name}: header {rows[0]} for {dbf.field_names}')
        if len(rows) - 1 != len(want):
            failures.append(f'{name}: {len(rows) - 1} lines for {len(want)} records')
        for number, (row, record) in enumerate(zip(rows[1:], want), 1):
            for text, kind, field in zip(row, kinds, dbf.field_names):
                value = record[field]
                if not same(kind, text, value):
                    failures.append(f'{name} record {number} {field} ({kind}): {text!r} for {value!r}')
    return failures, run.stderr.decode()


def main():
    program = os.path.abspath(sys.argv[1])
    failures = []
    tables = 0
    with tempfile.TemporaryDirectory() as work:
        for name, encoding, options, deleted in write_fixtures(work):
            tables += 1
            found, stderr = check_table(program, work, name, encoding, options, deleted)
            failures += found
            want_err = {'DB3.DBF': 'DB3.DBF: 1 memo value left empty, its block missing or damaged\n',
                        'DB4.DBF': '',
                        'VFP.DBF': 'VFP.DBF: 1 byte not valid in CP1251, written as U+FFFD\n'}[name]
            if stderr != want_err:
                failures.append(f'{name}: standard error {stderr!r}')

        # Quoting, byte for byte: only where a value needs it (after the _deleted column).
        with open(os.path.join(work, 'DB3.csv'), 'rb') as f:
            data = f.read()
        for fragment in [b'plain,', b'"a,b",', b'"say ""hi""",', b'"two\r\nlines",',
                         b'"  lead",', b'trail,', b'" both",', b'"""",', b'",",']:
            if not re.search(rb'\r\n(?:true|false),' + re.escape(fragment), data):
                failures.append(f'quoting: no {fragment!r}')

        # Standard output: the same bytes, nothing else there; the progress line on standard error.
        run = subprocess.run([program, '--csv', '--keep-deleted', '-o', '-', 'DB3.DBF'], cwd=work,
                             capture_output=True)
        with open(os.path.join(work, 'DB3.csv'), 'rb') as f:
            if run.stdout != f.read():
                failures.append('-o -: not the bytes of DB3.csv')
        if not run.stderr.decode().endswith('standard output: 11 records\n'):
            failures.append(f'-o -: standard error {run.stderr!r}')

        # --encoding overrides the .cpg file; -o names the output.
        run = subprocess.run([program, '--csv', '--encoding', 'CP866', '-o', 'other.csv', 'VFP.DBF'], cwd=work,
                             capture_output=True)
        with open(os.path.join(work, 'other.csv'), 'rb') as f:
            header = f.read().split(b'\r\n')[0]
        if header.split(b',')[0] != 'ИМЯ'.encode('cp1251').decode('cp866').encode():
            failures.append(f'--encoding: header {header!r}')

    if tables == 0:
        failures.append('no fixture table was made')
    return reported(failures)


def reported(failures):
    """Prints the failures; the exit status."""
    for f in failures:
        print('FAIL', f)
    print(f'{len(failures)} failures')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
