# The terminal sizes people have: 80 x 24 shows rows 0 to 23 of the screen and everything
# works there; a larger terminal shows the screen centred, blank margins in the default
# colours, and centres it again when it is resized.
source "$(dirname "$0")/lib.sh" "$1"
shade=$(printf '░%.0s' {1..80})

# 80 x 24: list, question, viewer, help, exit.
e2e_table SALES.DBF "NAME C 10" -- "Smith"
E2E_COLS=80 E2E_ROWS=24 e2e_start
e2e_wait "[ Pick a File ]"
e2e_wait_stable
e2e_expect_at 0 0 "$shade"
e2e_expect_at 22 19 " ↑/↓ HiLite   <>/→ Selects   ESC/← Quits "
e2e_expect_at 23 0 "$shade"
e2e_keys F1
e2e_wait "Quarnel 1.0"
e2e_keys Enter
e2e_wait_gone "Quarnel 1.0"
e2e_wait "[ Pick a File ]"
e2e_keys Enter
e2e_wait "Make SALES.ASC from SALES.DBF?"
e2e_keys Enter
e2e_wait "[SALES.ASC]"
e2e_expect_at 4 3 '"Smith"'
e2e_expect_at 21 4 "[↑↓→← PGUP PGDN HOME END] [ESC to quit]"
e2e_keys Escape
e2e_wait "[ Pick a File ]"
e2e_keys Escape
[ "$(e2e_exited)" = 0 ] || e2e_fail "exit status at 80 x 24: $(cat "$E2E_ROOT/status")"
e2e_expect_restored

# margins_at TOP LEFT: the screen's row 0 is terminal row TOP from column LEFT, its last
# row is TOP + 24, and the cells around it are blanks without any colour.
margins_at() {
  local top=$1 left=$2 cols rows r line
  read -r cols rows < <(e2e_tmux display -p -t e2e '#{window_width} #{window_height}')
  e2e_expect_at "$top" "$left" "$shade"
  e2e_expect_at $((top + 24)) "$left" "$shade"
  e2e_expect_at $((top + 11)) $((left + 30)) "┌[ Pick a File ]"
  for ((r = 0; r < rows; r++)); do
    line=$(e2e_tmux capture-pane -p -e -N -t e2e -S "$r" -E "$r")
    if ((r < top || r > top + 24)); then
      [ -z "${line//[ ]/}" ] || e2e_fail "row $r is not a blank margin: $(printf '%s' "$line" | cat -v)"
    else
      [ "${line:0:left}" = "$(printf '%*s' "$left" '')" ] && [ "${line:left:1}" = $'\e' ] ||
        e2e_fail "row $r: the left margin is not $left plain blanks: $(printf '%s' "$line" | cut -c1-40 | cat -v)"
      [[ "$(e2e_row "$r")" =~ ^.{$((left + 80))}\ *$ ]] || e2e_fail "row $r: something right of the screen"
    fi
  done
}

e2e_fresh
e2e_table SALES.DBF "NAME C 10" -- "Smith"
E2E_COLS=120 E2E_ROWS=40 e2e_start
e2e_wait "[ Pick a File ]"
e2e_wait_stable
margins_at 7 20
e2e_resize 100 30
e2e_wait_stable
margins_at 2 10
e2e_keys Escape
[ "$(e2e_exited)" = 0 ] || e2e_fail "exit status at 100 x 30: $(cat "$E2E_ROOT/status")"
e2e_expect_restored
e2e_pass
