#!/usr/bin/env bash
# Outputs are files or standard output, nothing else: -o naming standard output's own file
# writes to standard output, /dev/null reads every record and keeps nothing, and any other
# output that is not a regular file, or lies among the system's own files, is refused
# without a byte written. It runs in a mount namespace of its own with a /dev of its own,
# so that a fault cannot touch the machine's.
source "$(dirname "$0")/batch_lib.bash" "$1"
if ! unshare -m --propagation private true 2>/dev/null; then
  echo "SKIP: no mount namespace can be made here"
  exit 77
fi
cp "$src/examples/SALES.DBF" .
"$prog" --csv -o - SALES.DBF >expected.csv 2>/dev/null

cat >inside.sh <<'INSIDE'
set -euo pipefail
prog=$1
fail() { echo "FAIL: $*"; exit 1; }
dev=$(mktemp -d)
mount -t tmpfs -o mode=755 none "$dev"
ln -s /proc/self/fd/1 "$dev/stdout"
ln -s /proc/self/fd "$dev/fd"
mknod -m 666 "$dev/null" c 1 3
mknod -m 666 "$dev/zero" c 1 5
mkdir "$dev/shm"
mkfifo "$dev/fifo"
mount --bind "$dev" /dev
# Without the times: writing in /dev/shm, as below, touches its own.
before=$(ls -la --time-style=+ /dev)

# The sample table's code page, which it does not record, and its one date that is no
# date, counted on standard error.
invalid_date="SALES.DBF: no code page recorded, text read as CP437 (--encoding chooses another)
SALES.DBF: 1 value that is no number, date or logical left empty, the first in record 6, field BORN"

# Standard output's own file, by each of its names, as a file and as a pipe.
for name in /dev/stdout /dev/fd/1 /proc/self/fd/1; do
  "$prog" --csv -o "$name" SALES.DBF >got.csv 2>err.txt || fail "$name: status $?: $(cat err.txt)"
  cmp -s got.csv expected.csv || fail "$name: standard output does not hold the CSV"
  [ "$(cat err.txt)" = "$invalid_date
standard output: 5 records" ] || fail "$name: $(cat err.txt)"
  "$prog" --csv -o "$name" SALES.DBF 2>/dev/null | cat >piped.csv
  cmp -s piped.csv expected.csv || fail "$name: the pipe does not hold the CSV"
done

# /dev/null: every record read, nothing kept; the count goes to standard output, which
# takes no CSV, and a closed standard output changes nothing.
"$prog" --csv -o /dev/null SALES.DBF >out.txt 2>err.txt || fail "/dev/null: status $?"
[ "$(cat out.txt)" = "/dev/null: 5 records" ] && [ "$(cat err.txt)" = "$invalid_date" ] || fail "/dev/null: $(cat out.txt err.txt)"
"$prog" --csv -o /dev/null SALES.DBF >&- 2>err.txt || fail "/dev/null, standard output closed: status $?"
[ "$(cat err.txt)" = "$invalid_date" ] || fail "/dev/null, standard output closed: $(cat err.txt)"
# Standard output closed: its number is never a file of the program's own, and the CSV
# written to it fails at once.
rc=0
timeout 10 "$prog" --csv -o - SALES.DBF >&- 2>err.txt || rc=$?
[ $rc -eq 1 ] || fail "standard output closed: status $rc (124: it hung)"
[ "$(cat err.txt)" = "$invalid_date
SALES.DBF: export failed writing to standard output: Bad file descriptor" ] ||
  fail "standard output closed: $(cat err.txt)"
[ -c /dev/null ] || fail "/dev/null is no longer a device"

# Anything else that is not a regular file, or under /dev, /proc or /sys: refused.
ln -s /dev/zero zero.csv
check_refused() {  # OUTPUT REASON
  local rc=0
  "$prog" --csv -o "$1" SALES.DBF >out.txt 2>err.txt || rc=$?
  [ $rc = 1 ] || fail "$1: status $rc"
  [ "$(cat err.txt)" = "SALES.DBF: $1 is refused as an output: $2" ] || fail "$1: $(cat err.txt)"
  [ ! -s out.txt ] || fail "$1: written to standard output"
}
check_refused /dev/zero "not a regular file"
check_refused /dev/fifo "not a regular file"
check_refused zero.csv "a link to something that is not a regular file"
check_refused /dev/new.csv "under /dev"
check_refused /proc/self/new.csv "under /proc"
check_refused /sys/new.csv "under /sys"
[ -L zero.csv ] || fail "the link to /dev/zero was replaced"
# The delimited export has a file of its own name for its output, never standard output's
# own file or /dev/null.
cp SALES.DBF NUL.DBF && ln -s /dev/null NUL.ASC
rc=0
"$prog" SALES.DBF NUL.DBF >SALES.ASC 2>err.txt || rc=$?
[ $rc = 1 ] || fail "delimited into standard output or /dev/null: status $rc"
[ "$(cat err.txt)" = "SALES.DBF: SALES.ASC is refused as an output: it is standard output
NUL.DBF: NUL.ASC is refused as an output: a link to something that is not a regular file" ] ||
  fail "delimited into standard output or /dev/null: $(cat err.txt)"
[ -L NUL.ASC ] || fail "the link to /dev/null was replaced"
# Shared memory holds ordinary files.
"$prog" --csv -o /dev/shm/SALES.csv SALES.DBF >/dev/null 2>err.txt || fail "/dev/shm: $(cat err.txt)"
cmp -s /dev/shm/SALES.csv expected.csv || fail "/dev/shm/SALES.csv is not the CSV"
rm /dev/shm/SALES.csv
[ "$(ls -la --time-style=+ /dev)" = "$before" ] || fail "/dev changed: $(ls -la /dev)"
[ -z "$(find . /dev -name '.*.tmp')" ] || fail "a temporary file is left"
echo ok
INSIDE
result=$(unshare -m --propagation private bash inside.sh "$prog" 2>&1) || true
[ "$result" = ok ] || { echo "$result"; exit 1; }
echo "PASS: batch_outputs"
