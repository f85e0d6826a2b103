# The one harness of the end-to-end journeys: a program (the real one unless E2E_PROG
# names another) in a private tmux server, started in a fresh directory of tables.
#
#   source "$(dirname "$0")/lib.sh" "$1"     # $1: the build folder
#   e2e_table SALES.DBF "NAME C 10" "AGE N 3" -- "Smith|42" "Jones|7"
#   e2e_start
#   e2e_wait "Pick a File"; e2e_keys Enter; e2e_wait "Make SALES.ASC"
#
# Set before sourcing or before e2e_start: E2E_COLS x E2E_ROWS (80 x 25) is the window,
# E2E_TERM (tmux-256color) the terminal type, E2E_ENV an array of NAME=VALUE for the
# program's environment.
#
# A journey that cannot run here (no tmux) exits 77, which ctest reports as skipped.
set -euo pipefail
export LC_ALL=C.UTF-8

E2E_BUILD=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
E2E_PROG=${E2E_PROG:-$E2E_BUILD/src/app/quarnel1}
E2E_TIMEOUT=${E2E_TIMEOUT:-10}
E2E_COLS=${E2E_COLS:-80}
E2E_ROWS=${E2E_ROWS:-25}
E2E_TERM=${E2E_TERM:-tmux-256color}
[ -n "${E2E_ENV+set}" ] || E2E_ENV=()

if ! command -v tmux >/dev/null 2>&1; then
  echo "SKIP: tmux is not installed (scripts/deps.sh test installs it)"
  exit 77
fi
if [ ! -x "$E2E_PROG" ]; then
  echo "FAIL: the program is not built: $E2E_PROG"
  exit 1
fi

E2E_SOCKET_BASE="quarnel-e2e-$$-$RANDOM"
E2E_SOCKET=$E2E_SOCKET_BASE
E2E_SOCKETS=()  # every server started, for the clean-up
E2E_ROOT=$(mktemp -d "${TMPDIR:-/tmp}/quarnel-e2e.XXXXXX")
E2E_DIR="$E2E_ROOT/tables"  # the program's current directory
mkdir "$E2E_DIR"

e2e_cleanup() {
  local socket
  for socket in "${E2E_SOCKETS[@]}"; do tmux -L "$socket" kill-server 2>/dev/null || true; done
  rm -rf "$E2E_ROOT"
}
trap e2e_cleanup EXIT

e2e_tmux() { tmux -L "$E2E_SOCKET" "$@"; }

# --- Tables -------------------------------------------------------------------------

# Bytes as printf escapes: _e2e_bytes 3 122 ... gives \x03\x7a...
_e2e_bytes() { local b; for b in "$@"; do printf '\\x%02x' "$b"; done; }
_e2e_le16() { _e2e_bytes $(($1 & 255)) $(($1 >> 8 & 255)); }
_e2e_le32() { _e2e_bytes $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }

# e2e_table FILE "NAME TYPE LEN [DEC]"... -- "value|value|..."...
# Writes a table of that layout into the program's directory. C and D, L values are padded
# on the right, N values on the left; a record starting with "*" is marked deleted.
e2e_table() {
  local file="$E2E_DIR/$1"
  shift
  local -a names=() types=() lens=() decs=() records=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    read -r n ty len dec <<<"$1"
    names+=("$n") types+=("$ty") lens+=("$len") decs+=("${dec:-0}")
    shift
  done
  [ $# -gt 0 ] && shift
  records=("$@")
  local nf=${#names[@]} reclen=1 i
  for ((i = 0; i < nf; i++)); do reclen=$((reclen + lens[i])); done
  local hdrlen=$((32 + 32 * nf + 1))
  {
    printf '\x03\x7a\x01\x01'
    printf "$(_e2e_le32 ${#records[@]})$(_e2e_le16 $hdrlen)$(_e2e_le16 $reclen)"
    head -c 20 /dev/zero
    for ((i = 0; i < nf; i++)); do
      printf '%s' "${names[i]}"
      head -c $((11 - ${#names[i]})) /dev/zero
      printf '%s\x00\x00\x00\x00' "${types[i]}"
      printf "$(_e2e_bytes "${lens[i]}" "${decs[i]}")"
      head -c 14 /dev/zero
    done
    printf '\x0d'
    local rec flag
    for rec in "${records[@]}"; do
      flag=' '
      if [ "${rec:0:1}" = "*" ]; then flag='*' rec=${rec:1}; fi
      printf '%s' "$flag"
      local -a vals=()
      IFS='|' read -r -a vals <<<"$rec"
      for ((i = 0; i < nf; i++)); do
        if [ "${types[i]}" = N ]; then
          printf "%${lens[i]}s" "${vals[i]:-}"
        else
          printf "%-${lens[i]}s" "${vals[i]:-}"
        fi
      done
    done
    printf '\x1a'
  } >"$file"
}

# --- The program --------------------------------------------------------------------

# e2e_start [ARG...]: starts the program in the table directory. When it ends, its exit
# status goes to $E2E_ROOT/status and the terminal modes before and after to stty.*; its
# process id is in $E2E_ROOT/pid while it runs.
e2e_start() {
  local prog q
  printf -v prog '%q ' env "${E2E_ENV[@]}" "$E2E_PROG" "$@"
  printf -v q '%q' "$E2E_ROOT"
  # Each start has a server of its own: one that was just killed may still be going away,
  # and a new session on its socket would meet it ("server exited unexpectedly").
  E2E_SOCKET="$E2E_SOCKET_BASE-${#E2E_SOCKETS[@]}"
  E2E_SOCKETS+=("$E2E_SOCKET")
  local cmd="unset NO_COLOR; stty -g >$q/stty.before; sh -c 'echo \$\$ >$q/pid; exec \"\$@\"' sh $prog; echo \$? >$q/status.tmp; stty -g >$q/stty.after; mv $q/status.tmp $q/status; exec sleep 3600"
  e2e_tmux -f /dev/null new-session -d -s e2e -x "$E2E_COLS" -y "$E2E_ROWS" -c "$E2E_DIR" \
    -e TERM="$E2E_TERM" -e LANG=C.UTF-8 "$cmd"
  e2e_tmux set-option -g status off >/dev/null
}

# e2e_pid: the process id of the running program.
e2e_pid() {
  local i
  for ((i = 0; i < E2E_TIMEOUT * 20; i++)); do
    [ -s "$E2E_ROOT/pid" ] && { cat "$E2E_ROOT/pid"; return 0; }
    sleep 0.05
  done
  e2e_fail "the program did not start"
}

# e2e_resize COLS ROWS: the terminal takes that size.
e2e_resize() { e2e_tmux resize-window -t e2e -x "$1" -y "$2"; }

# e2e_keys KEY...: tmux key names (Enter, Escape, Left, F1, M-c) or literal text with -l.
e2e_keys() { e2e_tmux send-keys -t e2e "$@"; }

# The screen as text rows, and with the colour escapes (-e).
e2e_screen() { e2e_tmux capture-pane -p -t e2e; }
e2e_screen_colours() { e2e_tmux capture-pane -p -e -t e2e; }

# e2e_row N: row N (0-based) of the screen, padded to 80 columns.
e2e_row() { e2e_tmux capture-pane -p -N -t e2e -S "$1" -E "$1"; }

e2e_fail() {
  echo "FAIL: $*"
  echo "---- screen ----"
  e2e_screen 2>/dev/null | cat -A | sed 's/\$$//' || true
  echo "----------------"
  exit 1
}

# e2e_wait TEXT [SECONDS]: waits until TEXT is on the screen.
e2e_wait() {
  local text=$1 limit=$(( ${2:-$E2E_TIMEOUT} * 20 )) i
  for ((i = 0; i < limit; i++)); do
    e2e_screen | grep -qF -- "$text" && return 0
    sleep 0.05
  done
  e2e_fail "timed out waiting for: $text"
}

# e2e_wait_gone TEXT [SECONDS]: waits until TEXT has left the screen.
e2e_wait_gone() {
  local text=$1 limit=$(( ${2:-$E2E_TIMEOUT} * 20 )) i
  for ((i = 0; i < limit; i++)); do
    e2e_screen | grep -qF -- "$text" || return 0
    sleep 0.05
  done
  e2e_fail "timed out waiting for this to go: $text"
}

# e2e_wait_stable: waits until two captures a little apart are equal (drawing is done).
e2e_wait_stable() {
  local a b i
  a=$(e2e_screen_colours)
  for ((i = 0; i < E2E_TIMEOUT * 10; i++)); do
    sleep 0.1
    b=$(e2e_screen_colours)
    [ "$a" = "$b" ] && return 0
    a=$b
  done
  e2e_fail "the screen does not settle"
}

# e2e_expect_at ROW COL TEXT: TEXT stands on the screen at that row and column.
e2e_expect_at() {
  local line
  line=$(e2e_row "$1")
  [ "${line:$2:${#3}}" = "$3" ] || e2e_fail "row $1 col $2: expected '$3', found '${line:$2:${#3}}'"
}

# e2e_exited [SECONDS]: waits for the program to end and prints its exit status.
e2e_exited() {
  local limit=$(( ${1:-$E2E_TIMEOUT} * 20 )) i
  for ((i = 0; i < limit; i++)); do
    if [ -f "$E2E_ROOT/status" ]; then
      cat "$E2E_ROOT/status"
      return 0
    fi
    sleep 0.05
  done
  e2e_fail "the program did not end"
}

# e2e_expect_restored: after the end, the terminal is as it was before the start: the
# same modes, the main screen back, the cursor visible.
e2e_expect_restored() {
  cmp -s "$E2E_ROOT/stty.before" "$E2E_ROOT/stty.after" ||
    e2e_fail "terminal modes not restored: $(cat "$E2E_ROOT/stty.before") -> $(cat "$E2E_ROOT/stty.after")"
  local flags
  flags=$(e2e_tmux display-message -p -t e2e '#{alternate_on} #{cursor_flag}')
  [ "$flags" = "0 1" ] || e2e_fail "alternate screen / cursor after the end: $flags (want 0 1)"
}

e2e_pass() { echo "PASS: $(basename "$0" .sh)"; }

# e2e_fresh: ends the program and empties the table directory, for a second journey in
# the same script.
e2e_fresh() {
  e2e_tmux kill-server 2>/dev/null || true
  rm -rf "$E2E_DIR" "$E2E_ROOT"/status "$E2E_ROOT"/stty.* "$E2E_ROOT"/pid
  mkdir "$E2E_DIR"
}

# e2e_expect_file FILE EXPECTED_PRINTF: the file holds exactly these bytes.
e2e_expect_file() {
  printf "$2" >"$E2E_ROOT/expected"
  cmp "$E2E_ROOT/expected" "$1" ||
    e2e_fail "$1 differs: got $(od -c "$1" | head -5), want $(od -c "$E2E_ROOT/expected" | head -5)"
}

# e2e_fatal_report_of_bad_table: a damaged table BAD.DBF, which the list shows first, the
# program started and BAD.DBF exported: waits for the fatal report of its copy.
e2e_fatal_report_of_bad_table() {
  printf '\x05not a table at all, only forty bytes....' >"$E2E_DIR/BAD.DBF"
  e2e_start
  e2e_wait "BAD.DBF"
  e2e_keys Enter
  e2e_wait "Make BAD.ASC from BAD.DBF?"
  e2e_keys Enter
  e2e_wait "internal error 16"
}
