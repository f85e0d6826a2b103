# The work screen: shade, title, legend with its arrows, and the picker box for one and
# for several tables; Left ends the program with the screen cleared and the terminal back.
source "$(dirname "$0")/lib.sh" "$1"

e2e_table SALES.DBF "NAME C 10" -- "Smith"
e2e_start
e2e_wait "[ Pick a File ]"
e2e_wait_stable

e2e_expect_at 0 0 "$(printf '░%.0s' {1..80})"
e2e_expect_at 24 0 "$(printf '░%.0s' {1..80})"
e2e_expect_at 3 19 " Make an ASCII delimited file from a .DBF "
e2e_expect_at 22 19 " ↑/↓ HiLite   <>/→ Selects   ESC/← Quits "
e2e_expect_at 22 18 "░"
e2e_expect_at 22 60 "░"
# The shade is bright cyan on black (attribute 11).
e2e_screen_colours | head -1 | grep -qE $'^(\e\\[[0-9;]*m)*\e\\[([0-9;]*;)?(96|38;5;14)(;[0-9;]*)?m(\e\\[[0-9;]*m)*░' ||
  e2e_fail "shade colour: $(e2e_screen_colours | head -1 | cut -c1-40 | cat -v)"

# One table: the box spans rows 11 to 14, columns 30 to 50.
e2e_expect_at 11 30 "┌[ Pick a File ]"
e2e_expect_at 11 50 "┐"
e2e_expect_at 12 30 "│SALES.DBF"
e2e_expect_at 12 50 "│"
e2e_expect_at 13 30 "│                   │"
e2e_expect_at 14 30 "└───────────────────┘"
e2e_expect_at 10 30 "░"
e2e_expect_at 15 32 "░"

e2e_keys Left
[ "$(e2e_exited)" = 0 ] || e2e_fail "exit status after Left: $(cat "$E2E_ROOT/status")"
e2e_expect_restored

# Five tables: rows 9 to 16, the names in order on rows 10 to 14 and row 15 blank.
e2e_fresh
for t in EAST NORTH SOUTH WEST CENTRE; do e2e_table $t.DBF "NAME C 10" -- "x"; done
e2e_start
e2e_wait "[ Pick a File ]"
e2e_wait_stable
e2e_expect_at 9 30 "┌[ Pick a File ]"
row=10
for t in CENTRE EAST NORTH SOUTH WEST; do
  e2e_expect_at $row 30 "│$t.DBF"
  row=$((row + 1))
done
e2e_expect_at 15 30 "│                   │"
e2e_expect_at 16 30 "└───────────────────┘"

e2e_keys Escape
[ "$(e2e_exited)" = 0 ] || e2e_fail "exit status after Escape: $(cat "$E2E_ROOT/status")"
e2e_expect_restored
e2e_pass
