#!/usr/bin/env bash
# `make run` on a machine with the build packages only: its build configures and builds
# the program without GoogleTest or Google Benchmark, and builds nothing else.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# The test packages hidden: any find_package of them on this path fails the configure.
hidden="-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_GMock=ON"
hidden+=" -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DCMAKE_BUILD_TYPE=Debug"
make -s -C "$src" build BUILD="$work/build" JOBS=2 CMAKE_FLAGS="$hidden" >"$work/log" 2>&1 ||
  fail "make build: $(tail -20 "$work/log")"
[ "$("$work/build/src/app/quarnel1" --version)" = "Quarnel 1.0" ] || fail "the program built does not run"
grep -q '^QUARNEL_TESTS:BOOL=OFF' "$work/build/CMakeCache.txt" || fail "the tests were configured"
left=$(find "$work/build" -type f -perm -u+x \( -name '*_tests' -o -name '*_bench' -o -name screen_demo \) | head -3)
[ -z "$left" ] || fail "built beside the program: $left"
echo "PASS: build_alone"
