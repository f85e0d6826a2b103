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
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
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
