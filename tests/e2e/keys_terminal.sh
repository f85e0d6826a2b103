#!/usr/bin/env bash
# Keys from a real terminal in tmux at 80 x 25: the raw keys that arrive for function,
# cursor and editing keys with their modifiers, Alt-C, Ctrl-C and a lone Escape; Ctrl-C
# does not end the program; a waiting program uses next to no CPU; SIGTERM ends it
# through the quit operation with the terminal put back.
E2E_PROG="$1/tests/key_echo"
E2E_TERM=xterm-256color
source "$(dirname "$0")/lib.sh" "$1"
LOG="$E2E_ROOT/keys.log"

# Polls (10 s at most) until the command succeeds.
wait_until() {
  for _ in $(seq 100); do
    if eval "$1"; then return 0; fi
    sleep 0.1
  done
  sed 's/^/  log| /' "$LOG" 2>/dev/null || true
  e2e_fail "timed out waiting for: $1"
}

e2e_start "$LOG"
e2e_wait "key_echo READY"
PID=$(e2e_pid)

count=0
# press TMUX-KEY RAW: the key arrives as that raw key.
press() {
  e2e_keys "$1"
  count=$((count + 1))
  wait_until "[ \$(grep -c '^raw ' '$LOG') -ge $count ]"
  local got
  got=$(grep '^raw ' "$LOG" | sed -n "${count}p" | cut -d' ' -f2)
  [ "$got" = "$2" ] || e2e_fail "$1 arrived as raw $got, wanted $2"
  sleep 0.1  # keep the next key apart from this one (a lone Escape waits for it)
}

press F1 $((256 + 0x3B))
press S-F1 $((256 + 0x54))
press C-F1 $((256 + 0x5E))
press M-F1 $((256 + 0x68))
press F10 $((256 + 0x44))
press S-F10 $((256 + 0x5D))
press C-Left $((256 + 0x73))
press C-Right $((256 + 0x74))
press C-Home $((256 + 0x77))
press C-End $((256 + 0x75))
press C-PPage $((256 + 0x84))
press C-NPage $((256 + 0x76))
press Home $((256 + 0x47))
press End $((256 + 0x4F))
press PPage $((256 + 0x49))
press NPage $((256 + 0x51))
press IC $((256 + 0x52))
press DC $((256 + 0x53))
press Up $((256 + 0x48))
press Left $((256 + 0x4B))
press M-c $((256 + 0x2E))
press M-d $((256 + 0x20))
press BSpace 8
press Enter 13
press Tab 9
press C-s 19
press C-c 3
kill -0 "$PID" 2>/dev/null || e2e_fail "Ctrl-C ended the program"
press Escape 27
press a 97
echo "ok: every key arrived as its raw key; Ctrl-C is a key"

# CPU time while the program waits 5 seconds for a key.
e2e_keys u
wait_until "[ \$(grep -c '^cpu_us ' '$LOG') -ge 1 ]"
sleep 5
e2e_keys u
wait_until "[ \$(grep -c '^cpu_us ' '$LOG') -ge 2 ]"
used=$(awk '$1 == "cpu_us" { v[++n] = $2 } END { print v[2] - v[1] }' "$LOG")
echo "figure: CPU time while waiting 5 s for a key: ${used} us"
# A wait that spins would use seconds; one that blocks, next to nothing.
[ "$used" -lt 1000000 ] || e2e_fail "the program used ${used} us of CPU while waiting"

kill -TERM "$PID"
[ "$(e2e_exited)" = 143 ] || e2e_fail "SIGTERM: exit status $(cat "$E2E_ROOT/status"), wanted 143"
e2e_expect_restored
echo "ok: SIGTERM ends the program through the quit operation and restores the terminal"
e2e_pass
