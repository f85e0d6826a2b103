#!/usr/bin/env bash
# No output of a run goes into a file the run reads: an output that is a table or a memo
# file named in the same run is refused for that table alone, whatever order the names
# come in, and the file keeps its bytes; a link there is replaced, not written through. A
# name too long is refused before the export; a name without an extension that is a file
# opens that file; running out of descriptors is said in the system's words.
source "$(dirname "$0")/batch_lib.bash" "$1"
cp "$src"/examples/SALES.DBF "$src"/examples/NOTES.DBF "$src"/examples/NOTES.DBT .
sales_sum=$(md5sum <SALES.DBF)
# run CASE ARG...: the program's status in $rc and standard error in $err.
run() {
  local what=$1
  shift
  set +e
  "$prog" "$@" >out.txt 2>err.txt; rc=$?
  set -e
  err=$(cat err.txt)
  [ $rc -eq 1 ] || fail "$what: status $rc: $err"
}
same_bytes() { [ "$(md5sum <"$1")" = "$sales_sum" ] || fail "$2: $1 was written"; }

# A real table under the CSV's name, before or after the table whose CSV it would be.
cp SALES.DBF B.csv
cp SALES.DBF B.DBF
run "B.csv first" --csv B.csv B.DBF
[ "$err" = "B.csv: B.csv is refused as an output: it is a table of this run
B.DBF: B.csv is refused as an output: it is a table of this run" ] || fail "B.csv first: $err"
same_bytes B.csv "B.csv first"
run "B.csv last" --csv B.DBF B.csv
same_bytes B.csv "B.csv last"
rm B.csv B.DBF

# The delimited export: A.ASC a table; the other tables of the run go on.
cp SALES.DBF A.DBF
cp SALES.DBF A.ASC
run "A.ASC" A.DBF SALES.DBF A.ASC
[ "$err" = "A.DBF: A.ASC is refused as an output: it is a table of this run
A.ASC: A.ASC is refused as an output: it is a table of this run" ] || fail "A.ASC: $err"
[ "$(cat out.txt)" = "SALES.ASC: 6 records" ] || fail "A.ASC: the other table: $(cat out.txt)"
same_bytes A.ASC "A.ASC"
rm A.DBF A.ASC SALES.ASC

# -o naming the memo file of the table (in another letter case too), a table by a hard
# link, or the table itself: refused, nothing written.
memo_sum=$(md5sum <NOTES.DBT)
ln SALES.DBF HARD.csv
for o in NOTES.DBT notes.dbt; do
  run "-o $o" --csv -o "$o" NOTES.DBF
  [ "$err" = "NOTES.DBF: NOTES.DBT is refused as an output: it is the memo file of a table of this run" ] ||
    fail "-o $o: $err"
done
[ "$(md5sum <NOTES.DBT)" = "$memo_sum" ] || fail "the memo file was written"
run "hard link" --csv -o HARD.csv SALES.DBF
[ "$err" = "SALES.DBF: HARD.csv is refused as an output: it is a table of this run" ] || fail "hard link: $err"
run "-o the table" --csv -o SALES.DBF SALES.DBF
same_bytes SALES.DBF "-o the table"
rm HARD.csv
# A link to the table at the output is replaced by the output; the table stays.
ln -s SALES.DBF LINK.csv
"$prog" --csv -o LINK.csv SALES.DBF >/dev/null 2>&1 || fail "link at the output: status $?"
[ -f LINK.csv ] && [ ! -L LINK.csv ] || fail "the link at the output was not replaced"
same_bytes SALES.DBF "link at the output"
rm LINK.csv
[ -z "$(find . -name '.*.tmp')" ] || fail "temporary files left: $(find . -name '.*.tmp')"

# A name too long for the system: refused before the export, and no earlier file is
# said to be left (there is none).
long=$(printf 'a%.0s' {1..252})
cp SALES.DBF "$long.D"
run "long name" "$long.D"
[ "$err" = "$long.D: $long.ASC is refused as an output: File name too long" ] || fail "long name: $err"
run "long -o" --csv -o "$long.csv" SALES.DBF
[ "$err" = "SALES.DBF: $long.csv is refused as an output: File name too long" ] || fail "long -o: $err"
rm "$long.D"

# A name without an extension: the file of that name when there is one, else the name
# with .DBF, which the line then names.
cp SALES.DBF NOEXT
"$prog" NOEXT >out.txt 2>err.txt || fail "NOEXT: status $?: $(cat err.txt)"
[ "$(cat out.txt)" = "NOEXT.asc: 6 records" ] || fail "NOEXT: $(cat out.txt)"
"$prog" SALES.DBF >/dev/null
cmp -s NOEXT.asc SALES.ASC || fail "NOEXT: not the table's copy"
rm NOEXT NOEXT.asc SALES.ASC
run "NOEXT missing" NOEXT
[ "$err" = "NOEXT.DBF: No such file or directory" ] || fail "NOEXT missing: $err"

# Too few descriptors for a table with memo fields, wherever they run out (the table, the
# memo file, the code page's converter, the output): the system's words, never a code page
# said to be unknown, for it nor for the table after it.
# The sanitizers' run-time takes descriptors from the same limit. UBSan's vptr check
# probes the vtable of a type it has not met yet through a pipe: without one it reports
# a sound object as no object, whose memory "cannot be printed", and ends the run there.
# LeakSanitizer cannot open /proc at the exit. Those reports are the sanitizers' own.
sanitized=no
if ldd "$prog" | grep -q libasan; then sanitized=yes; fi
for n in $(seq 4 14); do
  set +e
  err=$(ulimit -n $n; "$prog" --csv NOTES.DBF SALES.DBF 2>&1 >/dev/null); rc=$?
  set -e
  [ $rc -eq 0 ] && continue
  if [ $sanitized = yes ]; then
    if [[ $err == *$'note: object has invalid vptr\n<memory cannot be printed>'* ]]; then
      err=$(grep -v -e 'runtime error: .* which does not point to an object of type' \
        -e 'note: object has invalid vptr$' -e '^<memory cannot be printed>$' <<<"$err" || true)
    fi
    err=$(grep -Ev '^==[0-9]+==(Can.t open /proc/[0-9]+/task|LeakSanitizer has encountered a fatal error|HINT: )' \
      <<<"$err" || true)
  fi
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    [[ $line == *"value that is no number"* || $line == *"no code page recorded"* ]] && continue
    [[ $line == *"Too many open files"* ]] || fail "ulimit -n $n: $line"
  done <<<"$err"
done
echo "PASS: batch_run_files"
