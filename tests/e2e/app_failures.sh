# How an export fails: a damaged table, an output that cannot be created.
source "$(dirname "$0")/lib.sh" "$1"

# A damaged table opens silently as nothing: the question is still asked, the count is 0
# and the copy ends in the fatal report.
printf '\x05not a table at all, only forty bytes....' >"$E2E_DIR/BAD.DBF"
e2e_start
e2e_wait "BAD.DBF"
e2e_keys Enter
e2e_wait "Make BAD.ASC from BAD.DBF?"
e2e_keys Enter
e2e_wait "internal error 16"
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

e2e_pass
