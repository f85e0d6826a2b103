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

# Started small: the notice says how to leave, broken between words and never inside
# one, and Escape does. Each size: columns and rows, then the notice's rows.
small_sizes=(
  "70 20|The terminal is 70x20; Quarnel needs at least 80x24. Escape ends the|program."
  "30 10|The terminal is 30x10; Quarnel|needs at least 80x24. Escape|ends the program."
)
for size in "${small_sizes[@]}"; do
  IFS='|' read -r -a notice <<< "$size"
  read -r cols rows <<< "${notice[0]}"
  e2e_fresh
  e2e_table SALES.DBF "NAME C 10" -- "Smith"
  E2E_COLS=$cols E2E_ROWS=$rows e2e_start
  e2e_wait "${notice[-1]}"
  for ((r = 1; r < ${#notice[@]}; r++)); do e2e_expect_at $((r - 1)) 0 "${notice[r]}"; done
  e2e_keys Escape
  [ "$(e2e_exited)" = 0 ] || e2e_fail "exit status after Escape from the notice at ${cols} x ${rows}: $(cat "$E2E_ROOT/status")"
  e2e_expect_restored
done
e2e_pass
