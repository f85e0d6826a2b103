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
# The directories the install made, deepest first, for the uninstall to remove when empty.
made_dirs="$build/installed-dirs-$place_key.txt"
case $action in
  install)
    # Which directories are new is known before the install only: a trial install into a
    # scratch DESTDIR lists the files, and their directories that are not there yet are the
    # ones the install will make.
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    DESTDIR=$scratch cmake --install "$build" --prefix "$prefix" >/dev/null
    new_dirs=()
    while IFS= read -r listed || [ -n "$listed" ]; do
      dir=$(dirname -- "$listed")
      while [ "$dir" != / ] && [ "$dir" != . ] && [ ! -d "${DESTDIR:-}$dir" ]; do
        new_dirs+=("$dir")
        dir=$(dirname -- "$dir")
      done
    done <"$build/install_manifest.txt"
    # cmake --install puts DESTDIR in front of every path; the manifest lists them without.
    cmake --install "$build" --prefix "$prefix" --strip
    mv "$build/install_manifest.txt" "$manifest"
    { [ ! -f "$made_dirs" ] || cat "$made_dirs"; [ ${#new_dirs[@]} -eq 0 ] || printf '%s\n' "${new_dirs[@]}"; } |
      awk '{ print length($0) "\t" $0 }' | sort -rn | cut -f2- | awk '!seen[$0]++' >"$made_dirs.new"
    mv "$made_dirs.new" "$made_dirs"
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
    if [ -f "$made_dirs" ]; then
      while IFS= read -r listed || [ -n "$listed" ]; do
        [ -n "$listed" ] || continue
        dir="${DESTDIR:-}$listed"
        if [ -d "$dir" ] && rmdir -- "$dir" 2>/dev/null; then echo "-- Removed: $dir/"; fi
      done <"$made_dirs"
      rm -f -- "$made_dirs"
    fi
    ;;
  *)
    echo "usage: install.sh install|uninstall BUILD_DIR" >&2
    exit 2
    ;;
esac
