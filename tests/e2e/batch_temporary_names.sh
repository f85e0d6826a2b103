#!/usr/bin/env bash
# Another user cannot block an export by making its temporary names in advance: hidden
# files named after the coming process ids, and a link at each, leave the export to
# succeed, and none of them is written or removed.
source "$(dirname "$0")/batch_lib.bash" "$1"
cp "$src/examples/SALES.DBF" .
"$prog" SALES.DBF >/dev/null
mv SALES.ASC expected.asc
"$prog" --csv SALES.DBF >/dev/null
mv SALES.csv expected.csv

mkdir planted
# Six letters and digits the program could draw: a few thousand guesses among 56 billion.
parts=($(head -c 60000 /dev/urandom | tr -dc 'A-Za-z0-9' | fold -w 6 | grep -x '.\{6\}'))
for part in "${parts[@]}"; do : >".SALES.ASC.$part.tmp" >".SALES.csv.$part.tmp"; done
# The names of the next process ids, made with the shell's builtins alone so that no
# process id is spent on the way; a link among them.
next=$(($(sh -c 'echo $$') + 1))
for ((p = next; p < next + 40; p++)); do
  for ((n = 1; n <= 100; n++)); do
    for out in SALES.ASC SALES.csv; do : >".$out.$p-$n.tmp"; done
  done
done
rm ".SALES.ASC.$((next + 1))-1.tmp"
ln -s planted/target ".SALES.ASC.$((next + 1))-1.tmp"
"$prog" SALES.DBF >out.txt 2>err.txt || fail "delimited: $(cat err.txt)"
cmp -s SALES.ASC expected.asc || fail "delimited: not the export"
"$prog" --csv SALES.DBF >out.txt 2>err.txt || fail "csv: $(cat err.txt)"
cmp -s SALES.csv expected.csv || fail "csv: not the export"
planted=$((2 * ${#parts[@]} + 8000))
[ "$(find . -maxdepth 1 -name '.*.tmp' | wc -l)" = "$planted" ] || fail "a planted name was removed or one is left"
[ -z "$(find . -maxdepth 1 -name '.*.tmp' -type f -size +0)" ] || fail "a planted file was written"
[ ! -e planted/target ] || fail "a planted link was written through"
echo "PASS: batch_temporary_names"
