# Shared set-up of the end-to-end scripts: source it with the program's path after
# BUILD is known. It skips the test when tmux is missing, checks the program, makes the
# scratch folder WORK and a private tmux server (run tmux through T), and removes both on
# exit. Pre: PROGRAM is set.
if ! command -v tmux >/dev/null 2>&1; then
  echo "SKIPPED: tmux is not installed (scripts/deps.sh test installs it)"
  exit 0
fi
[ -x "$PROGRAM" ] || { echo "missing $PROGRAM"; exit 1; }
WORK=$(mktemp -d)
SOCKET="quarnel-$(basename "$PROGRAM")-$$-$RANDOM"
T() { tmux -L "$SOCKET" -f /dev/null "$@"; }
cleanup() {
  T kill-server >/dev/null 2>&1 || true
  rm -rf "$WORK"
}
trap cleanup EXIT
