#!/usr/bin/env bash
# The real terminal in tmux at 80 x 25: the demo screen's glyphs, colours and cursor,
# and the terminal put back after a normal end, an error end, a termination signal and
# a crash.
E2E_PROG="$1/tests/screen_demo"
E2E_TERM=xterm-256color
E2E_ENV=(LC_ALL=C)  # the output is UTF-8 whatever the locale says
source "$(dirname "$0")/lib.sh" "$1"
DEMO=$E2E_PROG

# restored NAME STATUS: the program ended with STATUS and the terminal is as before.
restored() {
  local status
  status=$(e2e_exited)
  [ "$status" = "$2" ] || e2e_fail "$1: exit status $status, wanted $2"
  e2e_expect_restored
  if e2e_screen | grep -q "Quarnel screen demo"; then e2e_fail "$1: the demo screen is still shown"; fi
  echo "ok: $1 restores the terminal"
}

# The screen itself.
e2e_start
e2e_wait READY
e2e_screen_colours >"$E2E_ROOT/screen.txt"
"$DEMO" --check "$E2E_ROOT/screen.txt" || e2e_fail "cells differ from the screen drawn"
[ "$(e2e_tmux display -p -t e2e '#{alternate_on} #{cursor_x} #{cursor_y} #{cursor_flag}')" = "1 5 20 1" ] ||
  e2e_fail "alternate screen and cursor at column 5, row 20 expected"
e2e_screen >"$E2E_ROOT/plain.txt"
grep -q '^┌──────────────────┐╔══════════════════╗╒══════════════════╕' "$E2E_ROOT/plain.txt" || e2e_fail "frame tops"
grep -q '^└──────────────────┘╚══════════════════╝╘══════════════════╛' "$E2E_ROOT/plain.txt" || e2e_fail "frame bottoms"
grep -q '^│                  │║                  ║│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│' "$E2E_ROOT/plain.txt" || e2e_fail "frame sides and fill"
grep -q '^░▒▓█▄▀▌▐$' "$E2E_ROOT/plain.txt" || e2e_fail "shades"
grep -q '^↑↓→←►◄▲▼↔↕$' "$E2E_ROOT/plain.txt" || e2e_fail "arrows"
grep -q '^☺☻♥♦♣♠♫☼⌂ß°√$' "$E2E_ROOT/plain.txt" || e2e_fail "control-byte glyphs"
echo "ok: glyphs, colours and cursor at their cells"

# Too small a terminal shows a notice; back at 80 x 25 the whole screen is drawn again.
e2e_resize 60 20
e2e_wait "needs at least 80x24"
e2e_resize 80 25
e2e_wait READY
e2e_screen_colours >"$E2E_ROOT/again.txt"
"$DEMO" --check "$E2E_ROOT/again.txt" || e2e_fail "cells differ after the resize"
echo "ok: notice while too small, full redraw after"
e2e_keys q
restored normal 0

e2e_fresh
e2e_start
e2e_wait READY
e2e_keys x
restored error 1

e2e_fresh
e2e_start
e2e_wait READY
kill -TERM "$(e2e_pid)"
restored signal 143

e2e_fresh
e2e_start
e2e_wait READY
e2e_keys c
restored crash 139
e2e_pass
