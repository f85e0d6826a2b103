#!/usr/bin/env bash
# The lines the CSV export adds about its cells: NUL bytes left out of text, counted with
# the first of them; a code page the table does not record, said when its text needs one;
# Mazovia's Polish letters; the byte-order mark of --bom.
source "$(dirname "$0")/batch_lib.bash" "$1"

# T.DBF records no code page and holds CP437 text and NUL bytes: two within the memo of
# record 2, one within the name of record 3, and padding after the memo of record 1
# (meme. 00 1A 1A), which is no count. U.DBF names a driver no page is known for; P.DBF is
# Mazovia.
/usr/bin/python3 - "$src/tests/data" <<'PYTHON'
import sys
sys.path.insert(0, sys.argv[1])
from check_csv_with_dbfread import dbase3_memo, table_bytes
memo, blocks = dbase3_memo([b'meme.\0', b'a\0b\0c', b'plain'])
fields = [(b'NAME', 'C', 8, 0), (b'NOTE', 'M', 10, 0)]
records = [(False, [b'caf\x82', b'%10d' % blocks[0]]), (False, [b'two', b'%10d' % blocks[1]]),
           (False, [b'x\0y', b'%10d' % blocks[2]])]
open('T.DBF', 'wb').write(table_bytes(0x83, fields, records))
open('T.DBT', 'wb').write(memo)
open('U.DBF', 'wb').write(table_bytes(0x03, [(b'NAME', 'C', 8, 0)], [(False, [b'caf\x86'])], driver=0xF0))
open('P.DBF', 'wb').write(table_bytes(0x03, [(b'MIASTO', 'C', 8, 0)], [(False, [b'\x9c\xa2d\xa6'])], driver=0x69))
PYTHON

"$prog" --csv T.DBF U.DBF P.DBF >out.txt 2>err.txt || fail "status $?: $(cat err.txt)"
[ "$(cat err.txt)" = "T.DBF: no code page recorded, text read as CP437 (--encoding chooses another)
T.DBF: 3 NUL bytes left out of text, the first in record 2, field NOTE
U.DBF: language driver 0xF0 unknown, text read as CP437 (--encoding chooses another)" ] ||
  fail "standard error: $(cat err.txt)"
[ "$(cat out.txt)" = "T.csv: 3 records
U.csv: 1 record
P.csv: 1 record" ] || fail "standard output: $(cat out.txt)"
printf 'NAME,NOTE\r\ncafé,meme.\r\ntwo,abc\r\nxy,plain\r\n' | cmp - T.csv || fail "T.csv: $(od -c T.csv)"
printf 'MIASTO\r\nŁódź\r\n' | cmp - P.csv || fail "P.csv: $(od -c P.csv)"

# A page that is given is no guess: no line. --encoding MAZOVIA reads any table as Mazovia.
"$prog" --csv --encoding CP850 -o - U.DBF >/dev/null 2>err.txt || fail "--encoding: status $?"
[ "$(cat err.txt)" = "standard output: 1 record" ] || fail "--encoding: $(cat err.txt)"
[ "$("$prog" --csv --encoding MAZOVIA -o - U.DBF 2>/dev/null)" = "$(printf 'NAME\r\ncafą\r')" ] ||
  fail "--encoding MAZOVIA: $("$prog" --csv --encoding MAZOVIA -o - U.DBF 2>&1 | od -c)"

# --bom: the mark first, then the same bytes; with the delimited copy a usage error.
"$prog" --csv --bom -o - P.DBF 2>/dev/null >bom.csv || fail "--bom: status $?"
{ printf '\xEF\xBB\xBF'; cat P.csv; } | cmp - bom.csv || fail "--bom: $(od -c bom.csv)"
rc=0
"$prog" --bom P.DBF >/dev/null 2>err.txt || rc=$?
[ $rc -eq 2 ] && [ "$(cat err.txt)" = "quarnel1: --bom goes with --csv
Try 'quarnel1 --help'." ] || fail "--bom without --csv: status $rc, $(cat err.txt)"
[ ! -e P.ASC ] || fail "--bom without --csv wrote P.ASC"
echo "batch CSV cells: all checks passed"
