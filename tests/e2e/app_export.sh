# Enter, the question, Yes, the viewer on the new file, Escape back to a picker that reads
# the directory afresh, and the output file byte for byte.
source "$(dirname "$0")/lib.sh" "$1"

e2e_table SALES.DBF "NAME C 10" "AGE N 3" "BORN D 8" "ACTIVE L 1" -- \
  "Smith|42|19500317|T" "  ab|7||F" 'Say "hi"||19870303|?' "*Gone|1|19991231|T"
e2e_start
e2e_wait "SALES.DBF"
e2e_keys Enter

# The question box: frame rows 9 to 14, columns 22 to 57; Yes and No at column 37.
e2e_wait "Make SALES.ASC from SALES.DBF?"
e2e_expect_at 11 24 "Make SALES.ASC from SALES.DBF?"
e2e_expect_at 9 22 "┌──────────────────────────────────┐"
e2e_expect_at 12 37 " Yes "
e2e_expect_at 13 37 " No  "
e2e_expect_at 14 22 "└──────────────────────────────────┘"
[ -e "$E2E_DIR/SALES.ASC" ] && e2e_fail "the file is written before the answer"

e2e_keys Enter
e2e_wait "[SALES.ASC]"
e2e_expect_at 3 2 "┌─[SALES.ASC]"
e2e_expect_at 4 3 '"Smith",42,19500317,T'
e2e_expect_at 5 3 '"  ab",7,,F'
e2e_expect_at 6 3 '"Say "hi"",,19870303,?'
e2e_expect_at 7 3 '"Gone",1,19991231,T'
e2e_expect_at 21 4 "[↑↓→← PGUP PGDN HOME END] [ESC to quit]"
e2e_expect_file "$E2E_DIR/SALES.ASC" \
  '"Smith",42,19500317,T\r\n"  ab",7,,F\r\n"Say "hi"",,19870303,?\r\n"Gone",1,19991231,T\r\n\x1a'

# A table that appears while the viewer is open is in the next list; the .ASC is not.
e2e_table NEW.DBF "X C 1" -- "y"
e2e_keys Escape
e2e_wait_gone "[SALES.ASC]"
e2e_wait "[ Pick a File ]"
e2e_wait_stable
e2e_expect_at 12 30 "│NEW.DBF"
e2e_expect_at 13 30 "│SALES.DBF"
e2e_screen | grep -q "SALES.ASC" && e2e_fail "the output file is listed"
e2e_expect_at 22 19 " ↑/↓ HiLite   <>/→ Selects   ESC/← Quits "

e2e_keys Escape
[ "$(e2e_exited)" = 0 ] || e2e_fail "exit status: $(cat "$E2E_ROOT/status")"
e2e_expect_restored
e2e_pass
