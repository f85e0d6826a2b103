#!/usr/bin/env bash
# Run as root in a directory where another user left a set-user-ID, set-group-ID output of
# their own, no export makes a set-id program of root's: the batch, the CSV with -o and the
# full screen all replace it with the old permission bits alone, the old owner kept.
source "$(dirname "$0")/lib.sh" "$1"
if [ "$(id -u)" -ne 0 ] || ! id nobody >/dev/null 2>&1; then
  echo "SKIP: needs root and the user nobody"
  exit 77
fi
owner="$(id -u nobody):$(id -g nobody)"

e2e_table T.DBF "NAME C 10" -- "Smith"
# An empty earlier output of another user's, made setuid and setgid.
plant() {
  : >"$E2E_DIR/$1"
  chown "$owner" "$E2E_DIR/$1"
  chmod 6755 "$E2E_DIR/$1"
}
# expect_safe FILE WHAT: the bits and owner the replaced file must have.
expect_safe() {
  local got
  got=$(stat -c '%a %u:%g' "$E2E_DIR/$1")
  [ "$got" = "755 $owner" ] || e2e_fail "$2: $1 is $got, not 755 $owner"
  [ -s "$E2E_DIR/$1" ] || e2e_fail "$2: $1 was not written"
}

plant T.ASC
(cd "$E2E_DIR" && "$E2E_PROG" T.DBF >/dev/null) || e2e_fail "batch: status $?"
expect_safe T.ASC batch

plant T.ASC
(cd "$E2E_DIR" && "$E2E_PROG" --csv -o T.ASC T.DBF >/dev/null) || e2e_fail "csv: status $?"
expect_safe T.ASC csv
grep -q '^NAME' "$E2E_DIR/T.ASC" || e2e_fail "csv: not the CSV"

plant T.ASC
e2e_start
e2e_wait "T.DBF"
e2e_keys Enter
e2e_wait "Make T.ASC from T.DBF?"
e2e_keys Enter
e2e_wait "[T.ASC]"
expect_safe T.ASC "full screen"
e2e_keys Escape
e2e_wait "[ Pick a File ]"
e2e_keys Escape
[ "$(e2e_exited)" = 0 ] || e2e_fail "exit status: $(cat "$E2E_ROOT/status")"
e2e_pass
