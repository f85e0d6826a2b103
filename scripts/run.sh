#!/usr/bin/env bash
# Runs the program in a directory of tables (the sample tables by default). Until the
# full-screen program exists, it runs the batch export of every table there.
set -euo pipefail
prog=$(realpath "$1")
dir=${2:-examples}
cd "$dir"
shopt -s nullglob nocaseglob
tables=(*.dbf)
if [ ${#tables[@]} -eq 0 ]; then
  echo "No tables (.DBF) in $dir" >&2
  exit 1
fi
exec "$prog" "${tables[@]}"
