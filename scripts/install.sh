#!/usr/bin/env bash
# Installs the program and its manual page from a build, or removes what the install to
# the same DESTDIR and PREFIX put there. PREFIX (default /usr/local) and DESTDIR are used
# as usual.
# Usage: scripts/install.sh install|uninstall BUILD_DIR
set -euo pipefail
action=${1:?usage: install.sh install|uninstall BUILD_DIR}
build=${2:?usage: install.sh install|uninstall BUILD_DIR}
prefix=${PREFIX:-/usr/local}
# One list of installed files for each place installed to, so that installs to several
# places (a staging DESTDIR, the system) can each be undone.
place_key=$(printf '%s' "${DESTDIR:-}:$prefix" | md5sum | cut -c1-12)
manifest="$build/installed-files-$place_key.txt"
case $action in
  install)
    # cmake --install puts DESTDIR in front of every path; the manifest lists them without.
    cmake --install "$build" --prefix "$prefix" --strip
    mv "$build/install_manifest.txt" "$manifest"
    ;;
  uninstall)
    if [ ! -f "$manifest" ]; then
      echo "uninstall: nothing was installed from $build to ${DESTDIR:-}$prefix" >&2
      exit 1
    fi
    while IFS= read -r listed || [ -n "$listed" ]; do
      [ -n "$listed" ] || continue
      file="${DESTDIR:-}$listed"
      if [ -e "$file" ] || [ -L "$file" ]; then
        rm -f -- "$file"
        echo "-- Removed: $file"
      fi
    done <"$manifest"
    rm -f -- "$manifest"
    ;;
  *)
    echo "usage: install.sh install|uninstall BUILD_DIR" >&2
    exit 2
    ;;
esac
