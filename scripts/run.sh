#!/usr/bin/env bash
# Runs the program in a directory of tables (the sample tables by default).
set -euo pipefail
prog=$(realpath "$1")
dir=${2:-examples}
cd "$dir"
exec "$prog"
