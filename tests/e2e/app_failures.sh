# How an export fails: a damaged table, an output that cannot be created, a table cut
# short while it is read.
source "$(dirname "$0")/lib.sh" "$1"

# A damaged table opens silently as nothing: the question is still asked, the count is 0
# and the copy ends in the fatal report.
e2e_fatal_report_of_bad_table
e2e_expect_at 0 0 "proc QUARNEL1 line 51, internal error 16"
e2e_expect_at 0 61 "  Continue? (Y/N)"
# The count message over the middle of the first one, the blanks of that on either side.
e2e_expect_at 22 18 "░         "
e2e_expect_at 22 51 "         ░"
e2e_expect_at 22 28 "     0 Records - Wait. "
e2e_keys y
[ "$(e2e_exited)" = 1 ] || e2e_fail "exit status after the fatal report: $(cat "$E2E_ROOT/status")"
e2e_expect_restored

# An output that cannot be created (a directory holds its name): database required.
e2e_fresh
e2e_table SALES.DBF "NAME C 10" -- "Smith" "Jones"
mkdir "$E2E_DIR/SALES.ASC"
e2e_start
e2e_wait "SALES.DBF"
e2e_keys Enter
e2e_wait "Make SALES.ASC"
e2e_keys Enter
[ "$(e2e_exited)" = 1 ] || e2e_fail "exit status after database required: $(cat "$E2E_ROOT/status")"
e2e_wait "Proc QUARNEL1 line 51, database required"
e2e_expect_restored

# A table cut short by another program while the export reads it (the record walk of one
# thread): the read error, the system ends, the earlier copy kept, never lines of blanks.
e2e_fresh
source "$(dirname "$0")/stop_export.bash"
make_big_table "$(dirname "$0")/../../examples/SALES.DBF" "$E2E_DIR/CUT.DBF" 1000000
(cd "$E2E_DIR" && "$E2E_PROG" CUT.DBF >/dev/null)
size=$(stat -c %s "$E2E_DIR/CUT.ASC")
printf 'the earlier copy' >"$E2E_DIR/CUT.ASC"
if command -v taskset >/dev/null; then
  printf '#!/bin/sh\nexec taskset -c 0 %q "$@"\n' "$E2E_PROG" >"$E2E_ROOT/one_processor"
  chmod +x "$E2E_ROOT/one_processor"
  E2E_PROG=$E2E_ROOT/one_processor
  e2e_start
  e2e_wait "CUT.DBF"
  e2e_keys Enter
  e2e_wait "Make CUT.ASC from CUT.DBF?"
  e2e_keys Enter
  pid=$(e2e_pid)
  if stop_export_at "$pid" "$E2E_DIR/.CUT.ASC.*.tmp" $((size * 3 / 10)); then
    truncate -s $(($(stat -c %s "$E2E_DIR/CUT.DBF") / 2)) "$E2E_DIR/CUT.DBF"
    kill -CONT "$pid"
    [ "$(e2e_exited)" = 1 ] || e2e_fail "exit status after the read error: $(cat "$E2E_ROOT/status")"
    e2e_wait "Proc QUARNEL1 line 51, read error"
    e2e_expect_restored
    [ "$(cat "$E2E_DIR/CUT.ASC")" = "the earlier copy" ] || e2e_fail "the earlier CUT.ASC is gone"
    [ -z "$(find "$E2E_DIR" -name '.*.tmp')" ] || e2e_fail "a temporary file is left"
  else
    kill -CONT "$pid" 2>/dev/null || true
    echo "the export ended before it could be cut short: that case is not run here"
  fi
fi

e2e_pass
