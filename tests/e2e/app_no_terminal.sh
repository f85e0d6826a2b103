# Without a terminal and without arguments the program says why on standard error and
# exits with status 2, writing nothing to standard output.
set -euo pipefail
prog="$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)/src/app/quarnel1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
status=0
"$prog" </dev/null >out 2>err || status=$?
[ "$status" = 2 ] || { echo "FAIL: exit status $status, want 2"; exit 1; }
[ -s err ] || { echo "FAIL: nothing on standard error"; exit 1; }
[ ! -s out ] || { echo "FAIL: standard output: $(cat out)"; exit 1; }
grep -qi terminal err || { echo "FAIL: the message does not name the terminal: $(cat err)"; exit 1; }
status=0
echo | "$prog" 2>err | cat >out || status=$?
[ "${PIPESTATUS[1]:-2}" ] && [ -s err ] || { echo "FAIL: piped run says nothing"; exit 1; }
echo "PASS: app_no_terminal"
