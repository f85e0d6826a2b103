# Job control from an interactive shell: a stop from outside (kill -TSTP) and the shell's
# own (a stop of the whole job, fg, bg) in the list, the yes/no question, the viewer and
# during an export. A stopped program leaves the terminal as it found it; a continued one
# takes it back only in the foreground, raw again, and draws every cell again. Ctrl-C and
# Ctrl-Z stay keys. A batch run stopped part-way writes all of its output. Where the
# system discards the stop (an orphaned process group) the screen goes on at once.
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/stop_export.bash"

make_big_table "$(dirname "$0")/../../examples/SALES.DBF" "$E2E_DIR/BIG.DBF" 2000000
cp "$(dirname "$0")/../../examples/SALES.DBF" "$E2E_DIR/SALES.DBF"
mkdir "$E2E_ROOT/reference"
cp "$E2E_DIR/BIG.DBF" "$E2E_ROOT/reference/"
(cd "$E2E_ROOT/reference" && "$E2E_PROG" BIG.DBF >/dev/null)
size=$(stat -c %s "$E2E_ROOT/reference/BIG.ASC")

# An interactive bash with job control in the pane; its terminal's name is kept.
E2E_SOCKET="$E2E_SOCKET_BASE-shell"
E2E_SOCKETS+=("$E2E_SOCKET")
e2e_tmux -f /dev/null new-session -d -s e2e -x 80 -y 25 -c "$E2E_DIR" -e TERM="$E2E_TERM" -e LANG=C.UTF-8 \
  "bash --norc --noprofile -i"
e2e_tmux set-option -g status off >/dev/null
e2e_keys -l "PS1='\$ '; tty >$E2E_ROOT/tty"
e2e_keys Enter
for _ in $(seq 100); do [ -s "$E2E_ROOT/tty" ] && break; sleep 0.05; done
TTY=$(cat "$E2E_ROOT/tty")

# run_job COMMAND...: a job of the shell: sh, which records the modes it hands on, with
# the command as its child (so that a stop of the command alone is not the shell's).
run_job() {
  local q
  printf -v q '%q ' "$@"
  rm -f "$E2E_ROOT/status" "$E2E_ROOT/sh.pid"
  e2e_keys -l "sh -c 'stty -g >$E2E_ROOT/stty.before; echo \$\$ >$E2E_ROOT/sh.pid; $q; echo \$? >$E2E_ROOT/status'"
  e2e_keys Enter
  for _ in $(seq 200); do
    [ -s "$E2E_ROOT/sh.pid" ] && JOB=$(cat "$E2E_ROOT/sh.pid") && PID=$(pgrep -P "$JOB") && return 0
    sleep 0.05
  done
  e2e_fail "the job did not start"
}

# Polls (10 s at most) until the command succeeds.
wait_until() {
  for _ in $(seq 200); do
    if eval "$1"; then return 0; fi
    sleep 0.05
  done
  e2e_fail "timed out waiting for: $1 (modes: $(stty -F "$TTY"))"
}
state() { sed -n 's/^State:\s*\(.\).*/\1/p' "/proc/$PID/status"; }
screen_flags() { e2e_tmux display-message -p -t e2e '#{alternate_on} #{cursor_flag}'; }
raw() {
  local modes
  modes=$(stty -F "$TTY")
  for flag in -isig -icanon -echo; do grep -qE -- "(^| )$flag( |\$)" <<<"$modes" || return 1; done
}
stops=0

# The program runs: its screen, the cursor hidden, the terminal raw; `text` drawn again.
expect_running() {
  wait_until '[ "$(screen_flags)" = "1 0" ]'
  wait_until raw
  e2e_wait "$1"
  [ "$(state)" != T ] || e2e_fail "the program is stopped"
}
# The program stopped: the shell's screen, the cursor shown, the terminal cooked.
expect_stopped() {
  wait_until '[ "$(state)" = T ]'
  wait_until '[ "$(screen_flags)" = "0 1" ]'
  stty -F "$TTY" | grep -q -- '-isig' && e2e_fail "the terminal is still raw while stopped: $(stty -F "$TTY")"
  return 0
}
# The shell's job control: the program is stopped, then the rest of its job (sh), which
# the shell reports; the program stops first, as it would alone in its job.
stop_job() {
  kill -TSTP "$PID"
  wait_until '[ "$(state)" = T ]'
  kill -TSTP "$JOB"
  stops=$((stops + 1))
  wait_until '[ "$(e2e_tmux capture-pane -p -S -1000 -t e2e | grep -c Stopped)" -ge $stops ]'
  expect_stopped
}
shell() { e2e_keys -l "$1"; e2e_keys Enter; }

# --- The list: a stop of the program alone puts back exactly the modes it found.
run_job env ESCDELAY=1500 "$E2E_PROG"
expect_running "[ Pick a File ]"
kill -TSTP "$PID"
expect_stopped
[ "$(stty -F "$TTY" -g)" = "$(cat "$E2E_ROOT/stty.before")" ] ||
  e2e_fail "modes while stopped: $(stty -F "$TTY" -g), found: $(cat "$E2E_ROOT/stty.before")"
kill -CONT "$PID"
expect_running "[ Pick a File ]"
e2e_expect_at 12 30 "│BIG.DBF"

# The shell's stop and fg; then Ctrl-Z and Ctrl-C are keys (Ctrl-C is PgDn: the last table).
stop_job
shell fg
expect_running "│SALES.DBF"
e2e_expect_at 11 30 "┌[ Pick a File ]"
e2e_keys C-z
e2e_keys C-c
sleep 0.2
[ "$(state)" != T ] && [ ! -e "$E2E_ROOT/status" ] || e2e_fail "Ctrl-Z or Ctrl-C stopped or ended the program"
e2e_keys Enter
e2e_wait "Make SALES.ASC from SALES.DBF?"

# --- The question.
stop_job
shell fg
expect_running "Make SALES.ASC from SALES.DBF?"
e2e_expect_at 12 37 " Yes "
e2e_keys Enter
e2e_wait "[SALES.ASC]"

# --- The viewer: an Escape half read when the stop came is forgotten, not taken as Escape.
e2e_keys Escape
stop_job
sleep 2  # beyond the Escape delay
shell fg
expect_running "[SALES.ASC]"
sleep 2
e2e_wait "[SALES.ASC]"
# bg: it goes on without the terminal, and a read of it (SIGTTIN) stops it until fg.
stop_job
shell bg
wait_until '[ "$(state)" != T ]'
[ "$(screen_flags)" = "0 1" ] || e2e_fail "a program in the background took the terminal"
kill -TTIN -- "-$JOB"  # as the terminal sends it, to the whole job
wait_until '[ "$(state)" = T ] && grep -q "^State:\s*T" /proc/$JOB/status'
shell fg
expect_running "[SALES.ASC]"
stops=$(e2e_tmux capture-pane -p -S -1000 -t e2e | grep -c Stopped)
e2e_expect_at 3 2 "┌─[SALES.ASC]"
# A fg of the job while it runs in the background: the shell hands it the terminal with no
# continue, and the program takes it back all the same. One line, typed while the program
# is stopped, so that it has no typing to read (and stop on) in the background.
stop_job
shell "bg; sleep 1; fg"
expect_running "[SALES.ASC]"
e2e_expect_at 3 2 "┌─[SALES.ASC]"
stops=$(e2e_tmux capture-pane -p -S -1000 -t e2e | grep -c Stopped)
# A read from the background sends SIGTTIN again and again until the stop takes; one that
# comes once the program is in the foreground stops nothing.
kill -TTIN "$PID"
kill -TTOU "$PID"
sleep 0.3
expect_running "[SALES.ASC]"
e2e_keys C-c
e2e_keys Escape
e2e_wait "[ Pick a File ]"

# --- An export: held at a few percent, then stopped from outside.
e2e_keys Home
e2e_keys Enter
e2e_wait "Make BIG.ASC from BIG.DBF?"
# Held while the key goes in, so that the watch for its new file starts before the export.
kill -STOP "$PID"
e2e_keys Enter
kill -CONT "$PID"
stop_export_at "$PID" "$E2E_DIR/.BIG.ASC.*.tmp" $((size / 20)) || e2e_fail "the export ended before it could be stopped"
kill -CONT "$PID"
kill -TSTP "$PID"
expect_stopped
part=($E2E_DIR/.BIG.ASC.*.tmp)
held=$(stat -c %s "${part[0]}")
sleep 0.3
[ "$(stat -c %s "${part[0]}")" = "$held" ] || e2e_fail "the export went on while stopped"
# The shell sees the job stop (its sh stopped too), and fg: the copy ends whole.
kill -TSTP "$JOB"
stops=$((stops + 1))
wait_until '[ "$(e2e_tmux capture-pane -p -S -1000 -t e2e | grep -c Stopped)" -ge $stops ]'
expect_stopped
shell fg
expect_running "[BIG.ASC]"
cmp "$E2E_ROOT/reference/BIG.ASC" "$E2E_DIR/BIG.ASC" || e2e_fail "the export stopped and continued differs"
e2e_keys Escape
e2e_wait "[ Pick a File ]"
e2e_keys Left
wait_until '[ -s "$E2E_ROOT/status" ]'
[ "$(cat "$E2E_ROOT/status")" = 0 ] || e2e_fail "exit status: $(cat "$E2E_ROOT/status")"
# The modes put back are those found at the last continue, the shell's.
[ "$(screen_flags)" = "0 1" ] || e2e_fail "alternate screen / cursor after the end: $(screen_flags)"
! stty -F "$TTY" | grep -q -- '-isig' || e2e_fail "the terminal is left raw: $(stty -F "$TTY")"

# --- A batch run stopped by the shell part-way and continued: its output is whole.
rm "$E2E_DIR/BIG.ASC"
# The job's command stops itself before it starts the program, so that the watch for the
# new file starts before the export does, however busy the machine is.
run_job sh -c 'kill -STOP $$; exec "$0" "$@"' "$E2E_PROG" BIG.DBF
wait_until '[ "$(state)" = T ]'
kill -CONT "$PID"
stop_export_at "$PID" "$E2E_DIR/.BIG.ASC.*.tmp" $((size / 20)) || e2e_fail "the batch export ended before it could be stopped"
kill -CONT "$PID"
kill -TSTP -- "-$JOB"
stops=$((stops + 1))
wait_until '[ "$(e2e_tmux capture-pane -p -S -1000 -t e2e | grep -c Stopped)" -ge $stops ]'
shell fg
wait_until '[ -s "$E2E_ROOT/status" ]'
[ "$(cat "$E2E_ROOT/status")" = 0 ] || e2e_fail "batch exit status: $(cat "$E2E_ROOT/status")"
cmp "$E2E_ROOT/reference/BIG.ASC" "$E2E_DIR/BIG.ASC" || e2e_fail "the batch export stopped and continued differs"

# --- An orphaned process group (the program straight in a pane): the stop is discarded
# and the screen goes on at once, the terminal still raw.
e2e_fresh
e2e_table SALES.DBF "NAME C 10" -- "Smith"
e2e_start
e2e_wait "[ Pick a File ]"
PID=$(e2e_pid)
TTY=$(e2e_tmux display-message -p -t e2e '#{pane_tty}')
kill -TSTP "$PID"
sleep 0.3
expect_running "[ Pick a File ]"
e2e_keys C-c
e2e_keys Escape
[ "$(e2e_exited)" = 0 ] || e2e_fail "exit status: $(cat "$E2E_ROOT/status")"
e2e_expect_restored
e2e_pass
