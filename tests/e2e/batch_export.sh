#!/usr/bin/env bash
# The batch export of the real program: every sample table gives exactly its expected
# file, and failures give their one-line report and exit status.
set -euo pipefail
build=$(realpath "$1")
prog=$build/src/app/quarnel1
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cp "$src"/examples/*.DBF "$src"/examples/*.DBT "$work"/
cd "$work"
sum_before=$(cat ./*.DBF ./*.DBT | md5sum)
out=$("$prog" EMPTY.DBF NOTES.DBF PEOPLE.DBF SALES.DBF)
[ "$out" = "EMPTY.ASC: 0 records
NOTES.ASC: 4 records
PEOPLE.ASC: 3 records
SALES.ASC: 6 records" ] || fail "unexpected output: $out"
for f in EMPTY NOTES PEOPLE SALES; do
  cmp "$f.ASC" "$src/examples/expected/$f.ASC" || fail "$f.ASC differs"
done
[ "$(cat ./*.DBF ./*.DBT | md5sum)" = "$sum_before" ] || fail "a table changed"

# A table in another directory, named without extension: its output goes beside it.
mkdir sub && cp SALES.DBF sub/
out=$("$prog" sub/SALES)
[ "$out" = "sub/SALES.asc: 6 records" ] || fail "unexpected output: $out"
cmp sub/SALES.asc "$src/examples/expected/SALES.ASC" || fail "sub/SALES.asc differs"

# A missing table: the open error report, status 1, and the tables before it are done.
set +e
err=$("$prog" PEOPLE.DBF NOPE.DBF 2>&1 >/dev/null); rc=$?
set -e
[ $rc -eq 1 ] || fail "missing table: status $rc"
[ "$err" = "Proc QUARNEL1 line 46, open error NOPE.DBF (2)" ] || fail "missing table: $err"

# A file that is not a table: USE leaves the area empty and the copy finds no table.
printf 'not a table' > BAD.DBF
set +e
err=$("$prog" BAD.DBF 2>&1 >/dev/null); rc=$?
set -e
[ $rc -eq 1 ] || fail "bad table: status $rc"
[ "$err" = "proc QUARNEL1 line 51, internal error 16" ] || fail "bad table: $err"

# An output that cannot be created while the table has records.
mkdir ro && cp PEOPLE.DBF ro/ && mkdir ro/PEOPLE.ASC
set +e
err=$("$prog" ro/PEOPLE.DBF 2>&1 >/dev/null); rc=$?
set -e
[ $rc -eq 1 ] || fail "no output: status $rc"
[ "$err" = "Proc QUARNEL1 line 51, database required" ] || fail "no output: $err"

# Command-line conventions.
"$prog" --version | grep -qx "Quarnel 1.0" || fail "--version"
"$prog" --help | grep -q "^Usage: quarnel1" || fail "--help"
set +e
"$prog" --bogus >/dev/null 2>&1; rc=$?
set -e
[ $rc -eq 2 ] || fail "unknown option: status $rc"
echo "batch export: all checks passed"
