# Alt-C pauses with the routine and line on row 0; Y goes on where it was.
source "$(dirname "$0")/lib.sh" "$1"

e2e_table SALES.DBF "NAME C 10" -- "Smith"
e2e_start
e2e_wait "[ Pick a File ]"
e2e_wait_stable
# Row 0 is blanked in the current colour after the report, so the rest of the screen
# is compared.
before=$(e2e_screen | tail -n +2)

e2e_keys M-c
e2e_wait "paused..."
e2e_row 0 | grep -qE '^proc [A-Z_0-9]+ line [0-9]+, paused\.\.\. +  Continue\? \(Y/N\)' ||
  e2e_fail "pause report: $(e2e_row 0)"
e2e_keys y
e2e_wait_gone "paused..."
e2e_wait_stable
[ "$(e2e_screen | tail -n +2)" = "$before" ] || e2e_fail "the picker is not as before the pause"

e2e_keys Enter
e2e_wait "Make SALES.ASC from SALES.DBF?"
e2e_keys M-c
e2e_wait "paused..."
e2e_keys Y
e2e_wait_gone "paused..."
e2e_keys Enter
e2e_wait "[SALES.ASC]"

# Any other answer ends the program.
e2e_keys M-c
e2e_wait "paused..."
e2e_keys n
[ "$(e2e_exited)" = 1 ] || e2e_fail "exit status after no: $(cat "$E2E_ROOT/status")"
e2e_expect_restored
e2e_pass
