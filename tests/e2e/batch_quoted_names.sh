#!/usr/bin/env bash
# Names that would drive the terminal or split a line (ESC, a newline, bytes that are not
# UTF-8) reach standard output and error in the shell's $'...' quoting, in batch and CSV
# lines alike: each line stays one line, holds no control byte, and the name in it pasted
# back into bash is the file's name again. Plain names are printed as they are.
source "$(dirname "$0")/batch_lib.bash" "$1"

esc=$'B\e[31mAD.DBF'
nl=$'NL\nfake.DBF'
latin=$'PR\x9aF.DBF'
cp "$src/examples/SALES.DBF" "$esc"
cp "$src/examples/SALES.DBF" "$latin"
cp "$src/examples/SALES.DBF" PLAIN.DBF

# no_control_bytes FILE WHAT: fails when FILE holds a control byte other than the line ends.
no_control_bytes() {
  if LC_ALL=C grep -q $'[\x01-\x09\x0b-\x1f\x7f]' "$1"; then fail "$2: a control byte reached the terminal: $(od -c "$1" | head)"; fi
}
# the name at the start of a line, "NAME: ...", pasted back into bash.
name_of_line() { eval "printf '%s' ${1%%: *}"; }

set +e
"$prog" "$esc" "$nl" "$latin" PLAIN.DBF >out.txt 2>err.txt
rc=$?
set -e
[ $rc -eq 1 ] || fail "batch: status $rc"
no_control_bytes out.txt "batch progress"
no_control_bytes err.txt "batch failure"
expected_out="\$'B\\033[31mAD.ASC': 6 records
\$'PR\\232F.ASC': 6 records
PLAIN.ASC: 6 records"
[ "$(cat out.txt)" = "$expected_out" ] || fail "batch progress lines: $(cat -A out.txt)"
[ "$(cat err.txt)" = "\$'NL\\nfake.DBF': No such file or directory" ] || fail "batch failure line: $(cat -A err.txt)"
[ "$(wc -l <err.txt)" -eq 1 ] || fail "the failure is not one line"
mapfile -t lines <out.txt
[ "$(name_of_line "${lines[0]}")" = $'B\e[31mAD.ASC' ] || fail "the first name does not paste back"
[ "$(name_of_line "${lines[1]}")" = $'PR\x9aF.ASC' ] || fail "the second name does not paste back"
[ -f "$(name_of_line "${lines[0]}")" ] || fail "the pasted name is no file"
[ "$(name_of_line "$(cat err.txt)")" = "$nl" ] || fail "the failing name does not paste back"

# An output that cannot be created, and what became of the earlier one, name the output
# quoted too.
mkdir $'o\e]0;PWNED\a.csv'
set +e
"$prog" --csv PLAIN.DBF -o $'o\e]0;PWNED\a.csv' >out.txt 2>err.txt
rc=$?
set -e
[ $rc -eq 1 ] || fail "csv into a directory: status $rc"
no_control_bytes err.txt "csv output refused"
grep -qF "PLAIN.DBF: \$'o\\033]0;PWNED\\a.csv' is refused as an output: " err.txt || fail "csv output refused: $(cat -A err.txt)"

# CSV: a field name with ESC in a count line, and a memo file named after its table.
{
  printf '\x03\x7a\x01\x01\x01\x00\x00\x00\x41\x00\x04\x00'
  head -c 20 /dev/zero
  printf 'N\x1b[2J\x00\x00\x00\x00\x00\x00N\x00\x00\x00\x00\x03\x00'
  head -c 14 /dev/zero
  printf '\x0d abc\x1a'
} >FIELD.DBF
"$prog" --csv FIELD.DBF >out.txt 2>err.txt
no_control_bytes err.txt "csv count line"
[ "$(cat err.txt)" = "FIELD.DBF: 1 value that is no number, date or logical left empty, the first in record 1, field \$'N\\033[2J'" ] ||
  fail "csv count line: $(cat -A err.txt)"
[ "$(cat out.txt)" = "FIELD.csv: 1 record" ] || fail "csv progress line: $(cat -A out.txt)"

memo=$'M\e[2J.DBF'
cp "$src/examples/NOTES.DBF" "$memo"
set +e
"$prog" --csv "$memo" >out.txt 2>err.txt
rc=$?
set -e
[ $rc -eq 1 ] || fail "missing memo: status $rc"
no_control_bytes err.txt "missing memo"
[ "$(cat err.txt)" = "\$'M\\033[2J.DBF': memo file \$'M\\033[2J.DBT' not found (--ignore-missing-memo exports the table without it)" ] ||
  fail "missing memo line: $(cat -A err.txt)"
echo "PASS: batch_quoted_names"
