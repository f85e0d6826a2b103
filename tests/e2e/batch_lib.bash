# The shared set-up of the journeys that run the batch export without a terminal; sourced
# with the build folder as its argument:
#   source "$(dirname "$0")/batch_lib.bash" "$1"
# $prog is the program, $src the source tree, and the journey runs in $work, a fresh
# directory removed at the end together with every process it put into $pids.
set -euo pipefail
build=$(realpath "${1:?usage: $0 BUILD_DIR}")
prog=$build/src/app/quarnel1
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
pids=()
batch_cleanup() {
  local p
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap batch_cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$work"
