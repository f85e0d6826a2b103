#!/usr/bin/env bash
# The batch export never loses or fakes data and opens only the files it is given: a full
# disk or a signal keeps the earlier output, and a run ends when it is told to, whatever it
# is doing; "\" is part of a name, a link at the output is replaced, special files are
# refused at once, and standard output that is a table writes nothing. The table's bytes
# never change.
source "$(dirname "$0")/batch_lib.bash" "$1"
source "$src/tests/e2e/stop_export.bash"
cp "$src"/examples/SALES.DBF "$src"/examples/NOTES.DBF "$src"/examples/NOTES.DBT .
table_sum=$(cat SALES.DBF NOTES.DBF NOTES.DBT | md5sum)
expect_tables_unchanged() { [ "$(cat SALES.DBF NOTES.DBF NOTES.DBT | md5sum)" = "$table_sum" ] || fail "$1: a table changed"; }
# No temporary file is left in the directory.
expect_no_leftovers() {
  local left
  left=$(find . -maxdepth 2 -name '.*.tmp')
  [ -z "$left" ] || fail "$1: left behind: $left"
}
# ended_within PID SECONDS: its exit status in $rc; a failure when it is still running
# then (a hang, not a slow machine).
ended_within() {
  local i
  for ((i = 0; i < $2 * 20; i++)); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$1" 2>/dev/null && fail "still running after $2 s"
  set +e
  wait "$1"; rc=$?
  set -e
}

# A table big enough that a file size limit falls inside the export.
make_big_table SALES.DBF BIG.DBF 1000000
big_sum=$(md5sum <BIG.DBF)
"$prog" BIG.DBF >/dev/null
cp BIG.ASC whole.asc
size=$(stat -c %s whole.asc)

# A file size limit at 30% of the export: one line in the system's words, the earlier copy
# kept.
printf 'the earlier copy' >BIG.ASC
set +e
err=$(ulimit -f $((size * 3 / 10 / 1024)); "$prog" BIG.DBF 2>&1 >/dev/null); rc=$?
set -e
[ $rc -eq 1 ] || fail "file size limit: status $rc"
[ "$err" = "BIG.DBF: export failed: File too large, BIG.ASC left as it was" ] || fail "file size limit: $err"
[ "$(cat BIG.ASC)" = "the earlier copy" ] || fail "file size limit: the earlier copy is gone"
expect_no_leftovers "file size limit"

# Starts the export of BIG.DBF with an earlier copy of BIG.ASC and stops it once its new
# file holds about 30% of the export: $pid is then the stopped program. Fails when the
# export ended before it could be stopped there.
start_stopped() {
  printf 'the earlier copy' >BIG.ASC
  (trap - INT QUIT; ulimit -c 0; exec "$prog" BIG.DBF >/dev/null 2>err.txt) &
  pid=$!
  pids+=("$pid")
  stop_export_at "$pid" ".BIG.ASC.*.tmp" $((size * 3 / 10))
}
# A start that cannot be stopped in time is tried again; a machine on which it never can
# runs none of these cases.
stopped_at_30() {
  local try
  for try in 1 2 3 4 5; do
    start_stopped && return 0
    kill -CONT "$pid" 2>/dev/null || true
    wait "$pid" || true
  done
  echo "SKIP: the export always ended before it could be stopped"
  exit 77
}

# SIGTERM, SIGHUP, SIGINT, SIGQUIT and the other signals whose default ends the program
# while the export runs (stopped at about 30%): 128 + N, the earlier copy kept, one line
# on standard error.
for sig in TERM HUP INT QUIT USR1 ALRM RTMIN+3; do
  stopped_at_30
  kill -s "$sig" "$pid"
  kill -CONT "$pid"
  set +e
  wait "$pid"; rc=$?
  set -e
  want=$((128 + $(kill -l "$sig")))
  [ $rc -eq $want ] || fail "SIG$sig: status $rc, want $want"
  [ "$(cat err.txt)" = "BIG.DBF: export interrupted, BIG.ASC left as it was" ] || fail "SIG$sig: $(cat err.txt)"
  [ "$(cat BIG.ASC)" = "the earlier copy" ] || fail "SIG$sig: the earlier copy is gone"
  expect_no_leftovers "SIG$sig"
done
# A table cut short by another program while it is read (the record walk of one thread):
# a read error, never records of blanks; the earlier copy kept.
if command -v taskset >/dev/null; then
  cut=
  for _ in 1 2 3 4 5; do
    cp BIG.DBF CUT.DBF
    printf 'the earlier copy' >CUT.ASC
    (exec taskset -c 0 "$prog" CUT.DBF >/dev/null 2>err.txt) &
    pid=$!
    pids+=("$pid")
    stop_export_at "$pid" ".CUT.ASC.*.tmp" $((size * 3 / 10)) && { cut=1; break; }
    kill -CONT "$pid" 2>/dev/null || true
    wait "$pid" || true
  done
  if [ -n "$cut" ]; then
    truncate -s $(($(stat -c %s CUT.DBF) / 2)) CUT.DBF
    kill -CONT "$pid"
    set +e
    wait "$pid"; rc=$?
    set -e
    [ $rc -eq 1 ] || fail "table cut short: status $rc"
    [ "$(cat err.txt)" = "CUT.DBF: export failed: the table was cut short while it was read, CUT.ASC left as it was" ] ||
      fail "table cut short: $(cat err.txt)"
    [ "$(cat CUT.ASC)" = "the earlier copy" ] || fail "table cut short: the earlier copy is gone"
    expect_no_leftovers "table cut short"
  fi
  rm -f CUT.DBF CUT.ASC
fi
# A signal that ends the program at once takes the new file with it as well.
stopped_at_30
kill -ABRT "$pid"
kill -CONT "$pid"
set +e
wait "$pid"; rc=$?
set -e
[ $rc -eq $((128 + $(kill -l ABRT))) ] || fail "SIGABRT: status $rc"
[ "$(cat BIG.ASC)" = "the earlier copy" ] || fail "SIGABRT: the earlier copy is gone"
expect_no_leftovers "SIGABRT"
# A reader of standard output that goes away: the run says so and fails.
set +e +o pipefail
"$prog" --csv -o - BIG.DBF 2>err.txt | head -c 1 >/dev/null
rc=${PIPESTATUS[0]}
set -e -o pipefail
[ $rc -eq 1 ] || fail "closed standard output: status $rc"
[ "$(cat err.txt)" = "BIG.DBF: export failed writing to standard output: Broken pipe" ] ||
  fail "closed standard output: $(cat err.txt)"
[ "$(md5sum <BIG.DBF)" = "$big_sum" ] || fail "BIG.DBF changed"
# Out of memory fails the table with its line, the earlier copy kept; never an abort.
# Limits from too little to start at all up to enough (not under the sanitizers, which
# need far more address space than any limit here).
if ! ldd "$prog" | grep -q libasan; then
  ran_out=no
  for limit in $(seq 6000 250 16000); do
    echo "the earlier copy" >BIG.csv
    set +e
    (ulimit -v "$limit"; "$prog" --csv BIG.DBF >/dev/null 2>err.txt)
    rc=$?
    set -e
    [ $rc -eq 127 ] && continue  # the loader could not map the libraries
    # So little that the C++ runtime had no room for an exception object at all.
    [ $rc -eq 134 ] && [ "$(cat err.txt)" = "terminate called without an active exception" ] && continue
    # So little that the C library could not load its converter for the code page, which it
    # then says it does not know (its iconv_open gives EINVAL, not ENOMEM, for that).
    [ $rc -eq 1 ] && [ "$(cat err.txt)" = "BIG.DBF: unknown code page CP437 (the default)" ] &&
      [ "$(cat BIG.csv)" = "the earlier copy" ] && continue
    [ $rc -eq 0 ] && break
    [ $rc -eq 1 ] || fail "out of memory at $limit KiB: status $rc ($(cat err.txt))"
    [ "$(cat err.txt)" = "BIG.DBF: export failed: out of memory, BIG.csv left as it was" ] ||
      fail "out of memory at $limit KiB: $(cat err.txt)"
    [ "$(cat BIG.csv)" = "the earlier copy" ] || fail "out of memory at $limit KiB: the earlier copy is gone"
    expect_no_leftovers "out of memory"
    ran_out=yes
  done
  [ $ran_out = yes ] || fail "no limit left the CSV export out of memory"
fi
rm -f BIG.csv err.txt

# A reader of standard output that never reads: the write waits, and SIGTERM, SIGINT or
# SIGHUP still ends the run, on the workers and on one thread alike.
mkfifo pipe
sleep 600 <pipe &
reader=$!
pids+=("$reader")
on_one=
command -v taskset >/dev/null && on_one="taskset -c 0"
for run in "TERM" "INT" "HUP" ${on_one:+"TERM $on_one"}; do
  sig=${run%% *}
  runner=${run#"$sig"}
  # shellcheck disable=SC2086
  (trap - INT QUIT; exec $runner "$prog" --csv -o - BIG.DBF >pipe 2>err.txt) &
  pid=$!
  pids+=("$pid")
  sleep 0.5  # the pipe fills at once
  kill -0 "$pid" 2>/dev/null || fail "blocked pipe ($run): the export ended: $(cat err.txt)"
  kill -s "$sig" "$pid"
  ended_within "$pid" 10
  want=$((128 + $(kill -l "$sig")))
  [ "$rc" = "$want" ] || fail "blocked pipe ($run): status $rc, want $want"
  [ "$(cat err.txt)" = "BIG.DBF: export interrupted, standard output cut short" ] || fail "blocked pipe ($run): $(cat err.txt)"
done
[ "$(md5sum <BIG.DBF)" = "$big_sum" ] || fail "BIG.DBF changed"
kill "$reader"
wait "$reader" 2>/dev/null || true
rm BIG.DBF BIG.ASC whole.asc err.txt pipe

# Many small tables: a signal after a few of them ends the run there, the outputs written
# so far complete.
mkdir small
make_big_table SALES.DBF small/T0.DBF 100
for i in $(seq 1 1499); do cp small/T0.DBF "small/T$i.DBF"; done
(cd small && exec "$prog" T*.DBF >../progress.txt 2>../err.txt) &
pid=$!
pids+=("$pid")
until [ "$(ls small/*.ASC 2>/dev/null | wc -l)" -ge 6 ]; do
  kill -0 "$pid" 2>/dev/null || fail "small tables: the run ended before it could be stopped"
done
kill -TERM "$pid"
ended_within "$pid" 10
[ "$rc" = 143 ] || fail "small tables: status $rc, want 143"
written=$(ls small/*.ASC | wc -l)
[ "$written" -lt 1500 ] || fail "small tables: all $written written after the signal"
[ "$(wc -l <progress.txt)" -ge $((written - 1)) ] || fail "small tables: $written outputs, $(wc -l <progress.txt) reported"
cmp -s small/T0.ASC small/T1.ASC || fail "small tables: an output is not complete"
expect_no_leftovers "small tables"
rm -rf small progress.txt err.txt

# Standard output or standard error that is a table or its memo file: nothing is written,
# whichever table of the run it is.
set +e
"$prog" --csv -o - SALES.DBF >>SALES.DBF 2>err.txt; rc1=$?
"$prog" SALES.DBF NOTES.DBF >>NOTES.DBT 2>>err.txt; rc2=$?
"$prog" --csv NOTES.DBF 2>>NOTES.DBF >/dev/null; rc3=$?
set -e
[ "$rc1 $rc2 $rc3" = "1 1 1" ] || fail "standard stream on a table: status $rc1 $rc2 $rc3"
expect_tables_unchanged "standard stream on a table"
[ "$(cat err.txt)" = "quarnel1: standard output is SALES.DBF; nothing is written into a table
quarnel1: standard output is NOTES.DBT; nothing is written into a table" ] || fail "standard stream on a table: $(cat err.txt)"
[ ! -e SALES.ASC ] && [ ! -e NOTES.csv ] || fail "standard stream on a table: an export was written"
rm err.txt

# "\" is an ordinary character: the names open the file of exactly that name here, and the
# output is created beside it, never in another directory (the output name is the text up
# to the first "." and ASC, as always).
mkdir -p my.dir other
cp SALES.DBF 'my.dir\SALES.DBF'
cp SALES.DBF my.dir/SALES.DBF
printf 'victim' >other/VICTIM.ASC
cp SALES.DBF '..\other\VICTIM.DBF'
out=$("$prog" 'my.dir\SALES.DBF' '..\other\VICTIM.DBF')
[ "$out" = 'my.ASC: 6 records
.ASC: 6 records' ] || fail "backslash names: $out"
cmp my.ASC "$src/examples/expected/SALES.ASC" || fail "my.ASC differs"
cmp .ASC "$src/examples/expected/SALES.ASC" || fail ".ASC differs"
[ "$(cat other/VICTIM.ASC)" = victim ] || fail "other/VICTIM.ASC was written"
[ ! -e my.dir/SALES.ASC ] || fail "my.dir/SALES.ASC was written"

# A name with a leading blank, as the shell hands it over, opens that entry and writes its
# own output, not the table without the blank.
cp SALES.DBF ' LEAD.DBF'
printf 'other' >LEAD.ASC
out=$("$prog" ' LEAD.DBF')
[ "$out" = ' LEAD.ASC: 6 records' ] || fail "leading blank: $out"
cmp ' LEAD.ASC' "$src/examples/expected/SALES.ASC" || fail "' LEAD.ASC' differs"
[ "$(cat LEAD.ASC)" = other ] || fail "LEAD.ASC was written"

# A symbolic link at the output to another table: the link is replaced, the table kept.
cp SALES.DBF X.DBF
ln -s NOTES.DBF X.ASC
"$prog" X.DBF >/dev/null
[ ! -L X.ASC ] && cmp -s X.ASC "$src/examples/expected/SALES.ASC" || fail "X.ASC is not the export"
expect_tables_unchanged "link at the output"

# FIFOs as table, memo file and output: refused at once, never waited on.
mkfifo FIFO.DBF
mkdir memo && cp NOTES.DBF memo/ && mkfifo memo/NOTES.DBT
mkdir out && cp SALES.DBF out/ && mkfifo out/SALES.ASC
check_refused() {  # ARG EXPECTED_REPORT
  local err rc
  set +e
  err=$(timeout 5 "$prog" "$1" 2>&1 >/dev/null); rc=$?
  set -e
  [ $rc -eq 1 ] || fail "$1: status $rc (124: it hung)"
  [ "$(head -1 <<<"$err")" = "$2" ] || fail "$1: $err"
}
check_refused FIFO.DBF "FIFO.DBF: not a regular file"
check_refused memo/NOTES.DBF "memo/NOTES.DBF: memo file NOTES.DBT is not a regular file"
check_refused out/SALES.DBF "out/SALES.DBF: out/SALES.ASC is refused as an output: not a regular file"
[ -p out/SALES.ASC ] || fail "the FIFO output was replaced"
# A FIFO beside the table as its .cpg file is no code page file: not waited on.
mkfifo SALES.cpg
set +e
timeout 5 "$prog" --csv SALES.DBF >/dev/null 2>err.txt; rc=$?
set -e
[ $rc -eq 0 ] || fail "FIFO .cpg: status $rc (124: it hung): $(cat err.txt)"
[ -s SALES.csv ] || fail "FIFO .cpg: no SALES.csv"
rm SALES.cpg SALES.csv err.txt
expect_tables_unchanged "FIFOs"
expect_no_leftovers "FIFOs"
# A new file that cannot be removed (its directory made read-only before the rename, by
# a user other than root, whom permissions do not stop) is named in the failure's line.
if [ "$(id -u)" -eq 0 ] && id nobody >/dev/null 2>&1; then
  mkdir ro
  make_big_table SALES.DBF ro/BIG.DBF 1000000
  chmod o+x .
  printf 'the earlier copy' >ro/BIG.ASC
  chown -R nobody ro
  read_only_before_rename() {
    local try
    for try in 1 2 3 4 5; do
      (cd ro && exec setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups "$prog" BIG.DBF >/dev/null 2>../err.txt) &
      pid=$!
      pids+=("$pid")
      stop_export_at "$pid" "ro/.BIG.ASC.*.tmp" $((size * 3 / 10)) && return 0
      kill -CONT "$pid" 2>/dev/null || true
      wait "$pid" || true
    done
    return 1
  }
  if read_only_before_rename; then
    left=$(cd ro && echo .BIG.ASC.*.tmp)
    chmod 555 ro
    kill -CONT "$pid"
    set +e
    wait "$pid"; rc=$?
    set -e
    chmod 755 ro
    [ $rc -eq 1 ] || fail "read-only directory: status $rc"
    [ "$(cat err.txt)" = "BIG.DBF: export failed: Permission denied, BIG.ASC left as it was, $left left behind: Permission denied" ] ||
      fail "read-only directory: $(cat err.txt)"
    [ -e "ro/$left" ] || fail "read-only directory: $left is not there"
    [ "$(cat ro/BIG.ASC)" = "the earlier copy" ] || fail "read-only directory: the earlier copy is gone"
  fi
  rm -rf ro
fi
echo "batch safety: all checks passed"
