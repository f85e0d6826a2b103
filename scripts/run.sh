#!/usr/bin/env bash
# Starts the interactive program in a directory of tables (the sample tables by default).
# Usage: scripts/run.sh PROGRAM [DIRECTORY]
set -euo pipefail
prog=$(realpath "$1")
dir=${2:-examples}
if [ ! -d "$dir" ]; then
  echo "run: no such directory: $dir" >&2
  exit 2
fi
if [ ! -t 0 ] || [ ! -t 1 ]; then
  echo "run: the program is interactive; start it from a terminal (80 x 24 or larger)" >&2
  exit 2
fi
cd "$dir"
exec "$prog"
