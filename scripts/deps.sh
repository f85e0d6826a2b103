#!/usr/bin/env bash
# Makes sure the Debian packages the build and the tests need are there: installs the
# missing ones when run as root, otherwise says what to install.
# Usage: scripts/deps.sh build|test|package|gates
set -euo pipefail
need=(g++ cmake make libncurses-dev pkg-config)
# The package's library dependencies come from dpkg-shlibdeps, which needs file too;
# lintian checks the package.
packaging=(dpkg-dev file lintian)
case "${1:-build}" in
  test) need+=(libgtest-dev libgmock-dev libbenchmark-dev tmux clang libclang-rt-14-dev man-db groff-base
               python3-dbfread python3-pandas
               "${packaging[@]}") ;;
  package) need+=("${packaging[@]}") ;;
  gates) need+=(clang-tidy clang-format) ;;
esac
# PostgreSQL's server and psql, for the test that loads the SQL export into a server it
# starts itself. A machine where it cannot be installed skips that test.
database=()
[ "${1:-build}" = test ] && database=(postgresql postgresql-client)
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
missing=()
for p in "${need[@]}"; do
  installed "$p" || missing+=("$p")
done
missing_database=()
for p in "${database[@]}"; do
  installed "$p" || missing_database+=("$p")
done
if [ ${#missing_database[@]} -gt 0 ] && [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing_database[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # The package's own cluster is never used: no daemon is started while it is installed
  # (invoke-rc.d asks policy-rc.d, and 101 means "not now").
  policy=/usr/sbin/policy-rc.d
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' > "$policy" && chmod 755 "$policy"
    trap 'rm -f "$policy"' EXIT
  fi
  { apt-get update -qq && apt-get install -y -qq "${missing_database[@]}" >/dev/null; } ||
    echo "PostgreSQL could not be installed; the test that loads the SQL export is skipped" >&2
  # A cluster started all the same is stopped; the test never uses it.
  command -v pg_ctlcluster >/dev/null && for c in /etc/postgresql/*/*/; do
    [ -d "$c" ] || continue
    v=$(basename "$(dirname "$c")") n=$(basename "$c")
    pg_ctlcluster "$v" "$n" stop >/dev/null 2>&1 || true
  done
elif [ ${#missing_database[@]} -gt 0 ]; then
  echo "Without ${missing_database[*]} the test that loads the SQL export is skipped" \
       "(sudo apt-get install ${missing_database[*]})" >&2
fi
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
else
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
