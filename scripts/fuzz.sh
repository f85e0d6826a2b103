#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time, on its seed corpus; a target
# that finds something does not stop the others, and the run fails at the end.
set -euo pipefail
build=$1
seconds=${2:-60}
shopt -s nullglob
failed=()
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus=$(mktemp -d)
  seeds="fuzz/corpus/$name"
  [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/
  # A crashing or hanging input is kept beside the build, where it can be replayed.
  mkdir -p "$build/artifacts"
  echo "fuzzing $name for ${seconds}s"
  status=0
  "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$name-" "$corpus" >"$corpus.log" 2>&1 || status=$?
  grep -E '^(Done|stat::number_of_executed_units)' "$corpus.log" || true
  if [ "$status" != 0 ]; then
    tail -n 40 "$corpus.log"
    echo "FAIL: $name (status $status); the input is in $build/artifacts/"
    failed+=("$name")
  else
    rm -f "$corpus.log"
  fi
  rm -rf "$corpus"
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAIL: ${#failed[@]} fuzz target(s) found a fault: ${failed[*]}"
  exit 1
fi
