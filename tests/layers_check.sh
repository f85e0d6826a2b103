#!/usr/bin/env bash
# The layer rule holds in the configuration itself: a copy of the sources with one include
# across the layers, or a layer declared and not used, does not configure; the copy as it
# is does. Each case edits a fresh copy, so that one fault cannot hide another.
set -euo pipefail
SRC=$(cd "$(dirname "$0")/.." && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

fresh_copy() {
  rm -rf "$WORK/src"
  mkdir "$WORK/src"
  tar -C "$SRC" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$WORK/src" -xf -
}
configure() {
  rm -rf "$WORK/build"
  cmake -S "$WORK/src" -B "$WORK/build" -DQUARNEL_TESTS=ON -DQUARNEL_BENCH=OFF >"$WORK/log" 2>&1
}
# refused FILE LINE WORDS: FILE with LINE put before its first line does not configure,
# and the configuration says WORDS.
refused() {
  fresh_copy
  sed -i "1i $2" "$WORK/src/$1"
  configure && fail "$1 with $2 configures"
  tr -s ' \n' ' ' <"$WORK/log" | grep -q "$3" || fail "$1 with $2: the configuration does not say \"$3\": $(tail -5 "$WORK/log")"
  echo "ok: $1 with $2 is refused"
}

fresh_copy
configure || fail "the sources as they are do not configure: $(tail -20 "$WORK/log")"
echo "ok: the sources as they are configure"

refused src/platform/terminal/terminal.cpp '#include "app/batch.h"' "the terminal layer may not include app/batch.h"
refused src/screen/screen.cpp '#include "data/table.h"' "the screen layer may not include data/table.h"
refused src/data/table.cpp '#include "platform/terminal/terminal.h"' "may not include platform/terminal/terminal.h"
refused src/runtime/value.h '#include "platform/cp437.h"' "the runtime layer may not include platform/cp437.h"
refused tests/platform/cp437_test.cpp '#include "app/batch.h"' "the platform tests may not include app/batch.h"
# A helper of the tests is held to the rule of the tests that include it.
refused tests/screen/keyboard_test.cpp '#include "support/data_fixture.h"' "the screen tests may not include data/table.h"

fresh_copy
sed -i 's/quarnel_layer(screen DEPS quarnel_platform/quarnel_layer(screen DEPS quarnel_export quarnel_platform/' \
  "$WORK/src/src/screen/CMakeLists.txt"
configure && fail "the screen layer declaring quarnel_export, which it does not use, configures"
tr -s ' \n' ' ' <"$WORK/log" | grep -q "the screen layer declares quarnel_export but none of its files includes export/" ||
  fail "a layer declared and not used: $(tail -5 "$WORK/log")"
echo "ok: a layer declared and not used is refused"
echo "PASS: layers_check"
