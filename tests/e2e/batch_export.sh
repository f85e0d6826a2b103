#!/usr/bin/env bash
# The batch export of the real program: every sample table gives exactly its expected
# file, and failures give their one-line report and exit status.
source "$(dirname "$0")/batch_lib.bash" "$1"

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
# An output whose name differs only in case from an existing file replaces that file, and
# the report names it.
out=$("$prog" sub/sales.dbf)
[ "$out" = "sub/SALES.asc: 6 records" ] || fail "case of the output: $out"
[ "$(ls sub)" = "SALES.DBF
SALES.asc" ] || fail "case of the output: $(ls sub)"

# A missing table: one line in the system's words, status 1, and the tables around it are
# done.
rm -f PEOPLE.ASC SALES.ASC
set +e
err=$("$prog" PEOPLE.DBF NOPE.DBF SALES.DBF 2>&1 >/dev/null); rc=$?
set -e
[ $rc -eq 1 ] || fail "missing table: status $rc"
[ "$err" = "NOPE.DBF: No such file or directory" ] || fail "missing table: $err"
cmp SALES.ASC "$src/examples/expected/SALES.ASC" || fail "the table after a failure"

# Files that hold no usable table name themselves and the reason; the batch goes on.
printf 'not a table, only words in a file named as one' > BAD.DBF
head -c 40 PEOPLE.DBF > CUT.DBF
mkdir nomemo && cp NOTES.DBF nomemo/
set +e
out=$("$prog" BAD.DBF CUT nomemo/NOTES.DBF PEOPLE.DBF 2>"$work/err"); rc=$?
set -e
[ $rc -eq 1 ] || fail "refused tables: status $rc"
[ "$(cat "$work/err")" = "BAD.DBF: not a dBASE table (version byte 0x6E)
CUT.DBF: the field descriptors are cut short
nomemo/NOTES.DBF: memo file NOTES.DBT not found (--ignore-missing-memo exports the table without it)" ] ||
  fail "refused tables: $(cat "$work/err")"
[ "$out" = "PEOPLE.ASC: 3 records" ] || fail "refused tables: $out"
# The delimited copy never reads the memo file: without it, the same file, and a line saying so.
out=$("$prog" --ignore-missing-memo nomemo/NOTES.DBF 2>"$work/err")
[ "$out" = "nomemo/NOTES.ASC: 4 records" ] || fail "--ignore-missing-memo: $out"
[ "$(cat "$work/err")" = "nomemo/NOTES.DBF: memo file NOTES.DBT not found, the table copied without it" ] ||
  fail "--ignore-missing-memo: $(cat "$work/err")"
cmp nomemo/NOTES.ASC "$src/examples/expected/NOTES.ASC" || fail "--ignore-missing-memo: NOTES.ASC differs"

# An output that is a directory is refused, the directory kept.
mkdir dir && cp PEOPLE.DBF dir/ && mkdir dir/PEOPLE.ASC
set +e
err=$("$prog" dir/PEOPLE.DBF 2>&1 >/dev/null); rc=$?
set -e
[ $rc -eq 1 ] || fail "directory output: status $rc"
[ "$err" = "dir/PEOPLE.DBF: dir/PEOPLE.ASC is refused as an output: not a regular file" ] || fail "directory output: $err"
[ -d dir/PEOPLE.ASC ] || fail "directory output: the directory is gone"

# A directory that cannot be written and a full disk, in a private mount namespace (a
# read-only bind mount and a small tmpfs): one line each, the system's words, and what
# became of the output.
if unshare -m --propagation private true 2>/dev/null; then
  mkdir ro full && cp PEOPLE.DBF ro/ && printf 'the earlier copy' >ro/PEOPLE.csv
  cat >inside.sh <<'EOF'
prog=$1
mount --bind ro ro && mount -o remount,bind,ro ro
mount -t tmpfs -o size=64k tmpfs full
cp SALES.DBF full/ && printf 'the earlier copy' >full/SALES.csv
cat /dev/zero >full/fill 2>/dev/null || true  # to the last byte
"$prog" ro/PEOPLE.DBF; echo "status $?"
"$prog" --csv ro/PEOPLE.DBF; echo "status $?"
"$prog" full/SALES.DBF; echo "status $?"
"$prog" --csv full/SALES.DBF; echo "status $?"
echo "csv: $(cat full/SALES.csv)"
ls -A full
EOF
  got=$(unshare -m --propagation private bash inside.sh "$prog" 2>&1)
  [ "$got" = "ro/PEOPLE.DBF: cannot create ro/PEOPLE.ASC: Read-only file system
status 1
ro/PEOPLE.DBF: cannot create ro/PEOPLE.csv: Read-only file system, ro/PEOPLE.csv left as it was
status 1
full/SALES.DBF: export failed: No space left on device, no full/SALES.ASC written
status 1
full/SALES.DBF: export failed: No space left on device, full/SALES.csv left as it was
status 1
csv: the earlier copy
SALES.DBF
SALES.csv
fill" ] || fail "read-only directory and full disk: $got"
fi

# A table and a directory that another user may not touch, run as that user where this
# journey runs as root: "Permission denied", one line each.
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
  mkdir locked && cp PEOPLE.DBF SALES.DBF locked/ && chmod 000 locked/SALES.DBF && chmod 755 "$work"
  cp "$prog" locked/quarnel1 && chmod 555 locked
  as_nobody() { (cd locked && setpriv --reuid=65534 --regid=65534 --clear-groups ./quarnel1 "$@" 2>&1 >/dev/null); }
  if as_nobody --version >/dev/null; then
    got=$(as_nobody SALES.DBF PEOPLE.DBF || true)
    [ "$got" = "SALES.DBF: Permission denied
PEOPLE.DBF: cannot create PEOPLE.ASC: Permission denied" ] || fail "as another user: $got"
  fi
fi

# Two tables whose outputs are one file, however it is spelt: the first is kept, the
# second refused, and the run goes on.
mkdir same && cp SALES.DBF same/SALES.A.DBF && cp PEOPLE.DBF same/SALES.B.DBF && cp PEOPLE.DBF same/
set +e
out=$(cd same && "$prog" SALES.A.DBF ../same/SALES.B.DBF PEOPLE.DBF 2>../err); rc=$?
set -e
[ $rc -eq 1 ] || fail "one output twice: status $rc"
[ "$(cat err)" = "../same/SALES.B.DBF: ../same/SALES.ASC was already written by SALES.A.DBF in this run" ] ||
  fail "one output twice: $(cat err)"
[ "$out" = "SALES.ASC: 6 records
PEOPLE.ASC: 3 records" ] || fail "one output twice: $out"
cmp same/SALES.ASC "$src/examples/expected/SALES.ASC" || fail "one output twice: SALES.ASC replaced"

# -o names the delimited copy's output too: a file of another name, standard output (the
# progress line then on standard error) or /dev/null, a dry run; one table only.
rm -f OTHER.TXT
out=$("$prog" -o OTHER.TXT SALES.DBF)
[ "$out" = "OTHER.TXT: 6 records" ] || fail "-o OTHER.TXT: $out"
cmp OTHER.TXT "$src/examples/expected/SALES.ASC" || fail "-o OTHER.TXT differs"
"$prog" -o - SALES.DBF >stdout.asc 2>err
cmp stdout.asc "$src/examples/expected/SALES.ASC" || fail "-o - differs"
[ "$(cat err)" = "standard output: 6 records" ] || fail "-o -: $(cat err)"
[ "$("$prog" -o /dev/null SALES.DBF)" = "/dev/null: 6 records" ] || fail "-o /dev/null"
set +e
"$prog" -o OTHER.TXT SALES.DBF PEOPLE.DBF >/dev/null 2>err; rc=$?
set -e
[ $rc -eq 2 ] && [ "$(head -1 err)" = "quarnel1: -o takes one table only" ] || fail "-o with two tables: $rc $(cat err)"

# Command-line conventions.
"$prog" --version | grep -qx "Quarnel 1.0" || fail "--version"
"$prog" --help | grep -q "^Usage: quarnel1" || fail "--help"
# A usage error says what is wrong in one line and where the help is, status 2.
try_help="Try 'quarnel1 --help'."
for case in "--bogus|unknown option --bogus" "--csv|no TABLE given" \
            "--csv --encoding UTF-16 PEOPLE.DBF|the encoding UTF-16 does not keep ASCII as it is, as a table's code page does" \
            "--csv -o x.csv -o y.csv PEOPLE.DBF|-o names one output only"; do
  set +e
  # shellcheck disable=SC2086
  "$prog" ${case%%|*} >/dev/null 2>err; rc=$?
  set -e
  [ $rc -eq 2 ] || fail "${case%%|*}: status $rc"
  [ "$(cat err)" = "quarnel1: ${case#*|}
$try_help" ] || fail "${case%%|*}: $(cat err)"
done
# CSV options that cannot be followed are usage errors, before any table is read.
for args in "--csv -o x.csv PEOPLE.DBF SALES.DBF" "--csv --encoding NO-SUCH-PAGE PEOPLE.DBF" \
            "--csv --encoding= PEOPLE.DBF" "--csv --encoding=!!! PEOPLE.DBF" \
            "--encoding CP850 PEOPLE.DBF" "--csv -o"; do
  set +e
  # shellcheck disable=SC2086
  "$prog" $args >/dev/null 2>&1; rc=$?
  set -e
  [ $rc -eq 2 ] || fail "$args: status $rc"
done
[ ! -e x.csv ] && [ ! -e PEOPLE.csv ] || fail "a usage error wrote a file"
# Progress lines that standard output cannot take fail the run, the export itself done.
if [ -w /dev/full ]; then
  rm -f PEOPLE.ASC
  set +e
  "$prog" PEOPLE.DBF >/dev/full 2>err; rc=$?
  set -e
  [ $rc -eq 1 ] || fail "standard output full: status $rc"
  [ "$(cat err)" = "quarnel1: the progress lines could not all be written to standard output" ] ||
    fail "standard output full: $(cat err)"
  [ -s PEOPLE.ASC ] || fail "standard output full: no PEOPLE.ASC"
fi
echo "batch export: all checks passed"
