#!/usr/bin/env bash
# The real terminal in tmux at 80 x 25: the demo screen's glyphs, colours and cursor,
# and the terminal put back after a normal end, an error end, a termination signal and
# a crash.
set -euo pipefail
BUILD=${1:?usage: screen_demo.sh BUILD_DIR}
DEMO="$BUILD/tests/screen_demo"
if ! command -v tmux >/dev/null 2>&1; then
  echo "SKIPPED: tmux is not installed (scripts/deps.sh test installs it)"
  exit 0
fi
[ -x "$DEMO" ] || { echo "missing $DEMO"; exit 1; }

WORK=$(mktemp -d)
# One private tmux server per run of the demo.
PREFIX="quarnel-screen-$$-$RANDOM"
SOCKET="$PREFIX"
SOCKETS=()
T() { tmux -L "$SOCKET" -f /dev/null "$@"; }
cleanup() {
  for s in "${SOCKETS[@]}"; do tmux -L "$s" kill-server >/dev/null 2>&1 || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  T capture-pane -p -t demo 2>/dev/null | sed 's/^/  | /' || true
  exit 1
}

# wait_for FILE-OR-TEXT: until the pane shows the text (10 s at most).
wait_for_text() {
  for _ in $(seq 100); do
    T capture-pane -p -t demo 2>/dev/null | grep -q -- "$1" && return 0
    sleep 0.1
  done
  fail "the pane never showed '$1'"
}
wait_for_file() {
  for _ in $(seq 100); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  fail "the program did not end ($1 missing)"
}

# start NAME: runs the demo in a fresh 80 x 25 session, noting the terminal modes
# before and after and the exit status.
start() {
  local name=$1
  SOCKET="$PREFIX-$name"
  SOCKETS+=("$SOCKET")
  T new-session -d -x 80 -y 25 -s demo \
    "stty -a >'$WORK/$name.before'; sh -c 'echo \$\$ >\"$WORK/$name.pid\"; exec env TERM=xterm-256color LC_ALL=C \"$DEMO\"'; echo \$? >'$WORK/$name.rc'; stty -a >'$WORK/$name.after'; echo ENDED; sleep 60"
  wait_for_text READY
}

# restored NAME STATUS: the program ended with STATUS and the terminal is as before.
restored() {
  local name=$1 status=$2
  wait_for_file "$WORK/$name.rc"
  wait_for_text ENDED
  [ "$(cat "$WORK/$name.rc")" = "$status" ] || fail "$name: exit status $(cat "$WORK/$name.rc"), wanted $status"
  cmp -s "$WORK/$name.before" "$WORK/$name.after" || {
    diff "$WORK/$name.before" "$WORK/$name.after" || true
    fail "$name: terminal modes not restored"
  }
  [ "$(T display -p -t demo '#{alternate_on} #{cursor_flag}')" = "0 1" ] ||
    fail "$name: still on the alternate screen or cursor hidden"
  if T capture-pane -p -t demo | grep -q "Quarnel screen demo"; then fail "$name: the demo screen is still shown"; fi
  echo "ok: $name restores the terminal"
}

# The screen itself.
start normal
T capture-pane -p -e -t demo >"$WORK/screen.txt"
"$DEMO" --check "$WORK/screen.txt" || fail "cells differ from the screen drawn"
[ "$(T display -p -t demo '#{alternate_on} #{cursor_x} #{cursor_y} #{cursor_flag}')" = "1 5 20 1" ] ||
  fail "alternate screen and cursor at column 5, row 20 expected"
T capture-pane -p -t demo >"$WORK/plain.txt"
grep -q '^┌──────────────────┐╔══════════════════╗╒══════════════════╕' "$WORK/plain.txt" || fail "frame tops"
grep -q '^└──────────────────┘╚══════════════════╝╘══════════════════╛' "$WORK/plain.txt" || fail "frame bottoms"
grep -q '^│                  │║                  ║│▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│' "$WORK/plain.txt" || fail "frame sides and fill"
grep -q '^░▒▓█▄▀▌▐$' "$WORK/plain.txt" || fail "shades"
grep -q '^↑↓→←►◄▲▼↔↕$' "$WORK/plain.txt" || fail "arrows"
grep -q '^☺☻♥♦♣♠♫☼⌂ß°√$' "$WORK/plain.txt" || fail "control-byte glyphs"
echo "ok: glyphs, colours and cursor at their cells"

# Too small a terminal shows a notice; back at 80 x 25 the whole screen is drawn again.
T resize-window -t demo -x 60 -y 20
wait_for_text "needs at least 80x25"
T resize-window -t demo -x 80 -y 25
wait_for_text READY
T capture-pane -p -e -t demo >"$WORK/again.txt"
"$DEMO" --check "$WORK/again.txt" || fail "cells differ after the resize"
echo "ok: notice while too small, full redraw after"
T send-keys -t demo q
restored normal 0

start error
T send-keys -t demo x
restored error 1

start signal
kill -TERM "$(cat "$WORK/signal.pid")"
restored signal 143

start crash
T send-keys -t demo c
restored crash 139
