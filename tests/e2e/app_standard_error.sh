#!/usr/bin/env bash
# Standard error that is a table, a memo file or COLORS.MEM of the directory takes nothing
# from the full screen, not even the report that ends it, which any other file receives.
source "$(dirname "$0")/lib.sh" "$1"
quarnel=$E2E_PROG

# ends_on_report TARGET: standard error appended to TARGET of the directory, a damaged
# table exported and No at the fatal report: the program ends with status 1.
ends_on_report() {
  e2e_fresh
  e2e_table GOOD.DBF "NAME C 10" -- "Smith"
  printf 'memo blocks' >"$E2E_DIR/good.dbt"
  printf 'kept as it is' >"$E2E_DIR/$1"
  printf '#!/bin/sh\nexec %q "$@" 2>>%q\n' "$quarnel" "$E2E_DIR/$1" >"$E2E_ROOT/to_file"
  chmod +x "$E2E_ROOT/to_file"
  before=$(md5sum <"$E2E_DIR/$1")
  E2E_PROG=$E2E_ROOT/to_file
  e2e_fatal_report_of_bad_table
  e2e_keys n
  [ "$(e2e_exited)" = 1 ] || e2e_fail "$1: exit status $(cat "$E2E_ROOT/status")"
  e2e_expect_restored
}

# A table, a memo file in either letter case, COLORS.MEM.
for target in GOOD.DBF good.dbt GOOD.FPT colors.mem; do
  ends_on_report "$target"
  [ "$(md5sum <"$E2E_DIR/$target")" = "$before" ] || e2e_fail "$target: written: $(cat -A "$E2E_DIR/$target")"
done

# Any other file of the directory takes the report.
ends_on_report errors.log
[ "$(cat "$E2E_DIR/errors.log")" = "kept as it isproc QUARNEL1 line 51, internal error 16" ] ||
  e2e_fail "errors.log: $(cat -A "$E2E_DIR/errors.log")"
e2e_pass
