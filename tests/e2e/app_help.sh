# F1 in the picker shows the help page and puts the picker back exactly, again and again;
# F1 does nothing while the question or the viewer is up.
source "$(dirname "$0")/lib.sh" "$1"

e2e_table ALPHA.DBF "NAME C 10" -- "a"
e2e_table BETA.DBF "NAME C 10" -- "b"
e2e_start
e2e_wait "BETA.DBF"
e2e_keys Down
e2e_wait_stable
before=$(e2e_screen_colours)

for round in 1 2; do
  e2e_keys F1
  e2e_wait "Quarnel 1.0"
  e2e_wait_stable
  e2e_expect_at 3 1 "┌──────"
  e2e_expect_at 19 73 "─────┘"
  e2e_expect_at 5 31 "Quarnel 1.0"
  e2e_expect_at 7 4 "Copies a dBASE compatible .DBF file to an ASCII delimited file by the"
  e2e_expect_at 9 4 "creates an additional .ASC file."
  e2e_expect_at 15 4 "Press the escape key to return to the file select list."
  e2e_expect_at 22 19 "              <press a key>              "
  e2e_expect_at 16 1 "│                                                                            │"
  # F1 on the help page opens no second page: the next key closes the only one.
  e2e_keys F1 x
  e2e_wait_gone "Quarnel 1.0"
  e2e_wait_stable
  [ "$(e2e_screen_colours)" = "$before" ] || e2e_fail "round $round: the picker is not as before"
done

# The question: F1 is ignored, so the n answers it.
e2e_keys Enter
e2e_wait "Make BETA.ASC from BETA.DBF?"
e2e_keys F1 n
e2e_wait_gone "Make BETA.ASC"
e2e_screen | grep -q "Quarnel 1.0" && e2e_fail "help shown after F1 in the question"

# The viewer: F1 is ignored, so the Escape leaves it. The new picker starts on the
# first table.
e2e_keys Enter
e2e_wait "Make ALPHA.ASC from ALPHA.DBF?"
e2e_keys Enter
e2e_wait "[ALPHA.ASC]"
e2e_keys F1 Escape
e2e_wait_gone "[ALPHA.ASC]"
e2e_wait "[ Pick a File ]"
e2e_screen | grep -q "Quarnel 1.0" && e2e_fail "help shown after F1 in the viewer"

e2e_keys Escape
[ "$(e2e_exited)" = 0 ] || e2e_fail "exit status: $(cat "$E2E_ROOT/status")"
e2e_pass
