# A terminal without an alternate screen (vt100): the program leaves it cleared, the
# cursor top-left, in the default colours; after an error end its report stands there.
E2E_TERM=vt100
source "$(dirname "$0")/lib.sh" "$1"

# cleared_but FIRST_ROW: the screen is empty except for FIRST_ROW on row 0, nothing in
# any colour, and the cursor is below what was printed.
cleared_but() {
  local first=$1 want_y=$2 r line
  e2e_wait_stable
  [ "$(e2e_tmux display -p -t e2e '#{alternate_on}')" = 0 ] || e2e_fail "the alternate screen is on"
  [ "$(e2e_row 0 | sed 's/ *$//')" = "$first" ] || e2e_fail "row 0: '$(e2e_row 0)'"
  for ((r = 1; r < 25; r++)); do
    line=$(e2e_row "$r")
    [ -z "${line// /}" ] || e2e_fail "row $r is not cleared: $line"
  done
  e2e_tmux capture-pane -p -e -t e2e | grep -q $'\e' && e2e_fail "colours are left on the screen"
  [ "$(e2e_tmux display -p -t e2e '#{cursor_x} #{cursor_y}')" = "0 $want_y" ] ||
    e2e_fail "cursor at $(e2e_tmux display -p -t e2e '#{cursor_x} #{cursor_y}'), want 0 $want_y"
}

e2e_table SALES.DBF "NAME C 10" -- "Smith"
e2e_start
e2e_wait "[ Pick a File ]"
e2e_keys Escape
[ "$(e2e_exited)" = 0 ] || e2e_fail "exit status: $(cat "$E2E_ROOT/status")"
cleared_but "" 0
cmp -s "$E2E_ROOT/stty.before" "$E2E_ROOT/stty.after" || e2e_fail "terminal modes not restored"

# An output that cannot be created: the report is printed on the cleared screen.
e2e_fresh
e2e_table SALES.DBF "NAME C 10" -- "Smith"
mkdir "$E2E_DIR/SALES.ASC"
e2e_start
e2e_wait "SALES.DBF"
e2e_keys Enter
e2e_wait "Make SALES.ASC"
e2e_keys Enter
[ "$(e2e_exited)" = 1 ] || e2e_fail "exit status after the error: $(cat "$E2E_ROOT/status")"
cleared_but "Proc QUARNEL1 line 51, database required" 1

# A terminal type with no description here is named in the one line that says so.
e2e_fresh
E2E_ENV=(TERM=no-such-terminal)
e2e_start
[ "$(e2e_exited)" = 2 ] || e2e_fail "exit status for an unknown terminal: $(cat "$E2E_ROOT/status")"
e2e_screen | grep -qx "quarnel1: the terminal type no-such-terminal is not known here" || e2e_fail "the unknown terminal's line"
e2e_pass
