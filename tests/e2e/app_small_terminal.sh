# A terminal smaller than 80 x 24 shows a notice in place of the screen. Keys typed
# meanwhile do nothing (they would answer a question nobody can see), except Escape,
# which ends the program with status 0.
source "$(dirname "$0")/lib.sh" "$1"

e2e_table SALES.DBF "NAME C 10" -- "Smith"
e2e_start
e2e_wait "SALES.DBF"
e2e_keys Enter
e2e_wait "Make SALES.ASC from SALES.DBF?"

e2e_resize 70 20
e2e_wait "needs at least 80x24"
e2e_keys Down Enter
sleep 0.3
e2e_resize 80 25
e2e_wait "Make SALES.ASC from SALES.DBF?"
[ -e "$E2E_DIR/SALES.ASC" ] && e2e_fail "a key typed behind the notice answered the question"

# The question is as it was, Yes first.
e2e_keys Enter
e2e_wait "[SALES.ASC]"
e2e_keys Escape
e2e_wait "[ Pick a File ]"
e2e_keys Escape
[ "$(e2e_exited)" = 0 ] || e2e_fail "exit status: $(cat "$E2E_ROOT/status")"
e2e_expect_restored

# Started at 70 x 20: the notice says how to leave, and Escape does.
e2e_fresh
e2e_table SALES.DBF "NAME C 10" -- "Smith"
E2E_COLS=70 E2E_ROWS=20 e2e_start
e2e_wait "Escape ends the"
e2e_expect_at 0 0 "The terminal is 70x20; Quarnel needs at least 80x24. Escape ends the"
e2e_expect_at 1 0 "program."
e2e_keys Escape
[ "$(e2e_exited)" = 0 ] || e2e_fail "exit status after Escape from the notice: $(cat "$E2E_ROOT/status")"
e2e_expect_restored

# Narrower than the notice: it is broken between words, never inside one.
e2e_fresh
e2e_table SALES.DBF "NAME C 10" -- "Smith"
E2E_COLS=30 E2E_ROWS=10 e2e_start
e2e_wait "ends the program"
e2e_expect_at 0 0 "The terminal is 30x10; Quarnel"
e2e_expect_at 1 0 "needs at least 80x24. Escape"
e2e_expect_at 2 0 "ends the program."
e2e_keys Escape
[ "$(e2e_exited)" = 0 ] || e2e_fail "exit status after Escape at 30 x 10: $(cat "$E2E_ROOT/status")"
e2e_pass
