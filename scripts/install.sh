#!/usr/bin/env bash
# Installs the program and its manual page from a build, or removes what the install to
# the same DESTDIR and PREFIX put there. PREFIX (default /usr/local) and DESTDIR are used
# as usual. The install keeps its list of files, and of the directories it made, under the
# prefix itself (share/doc/quarnel/install-record), so that the uninstall needs nothing of
# the build: it works after `make clean` too, and each place installed to (a staging
# DESTDIR, the system) is undone on its own.
# Usage: scripts/install.sh install BUILD_DIR | scripts/install.sh uninstall
set -euo pipefail
usage="usage: install.sh install BUILD_DIR | install.sh uninstall"
action=${1:?$usage}
prefix=${PREFIX:-/usr/local}
record_dir="$prefix/share/doc/quarnel"
record="$record_dir/install-record"
# The record's lines: "file PATH" for each file installed, "dir PATH" for each directory
# the installs made, deepest first; paths without DESTDIR, as cmake --install lists them.
case $action in
  install)
    build=${2:?$usage}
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
    done < <(awk 1 "$build/install_manifest.txt"; echo "$record")
    earlier_dirs=()
    if [ -f "${DESTDIR:-}$record" ]; then
      while IFS= read -r line; do
        case $line in dir\ *) earlier_dirs+=("${line#dir }") ;; esac
      done <"${DESTDIR:-}$record"
    fi
    # cmake --install puts DESTDIR in front of every path; the manifest lists them without.
    cmake --install "$build" --prefix "$prefix" --strip
    mkdir -p -- "${DESTDIR:-}$record_dir"
    {
      awk 'NF { print "file " $0 }' "$build/install_manifest.txt"
      echo "file $record"
      { [ ${#earlier_dirs[@]} -eq 0 ] || printf '%s\n' "${earlier_dirs[@]}"
        [ ${#new_dirs[@]} -eq 0 ] || printf '%s\n' "${new_dirs[@]}"; } |
        awk '{ print length($0) "\t" $0 }' | sort -rn | cut -f2- | awk '!seen[$0]++' | sed 's/^/dir /'
    } >"${DESTDIR:-}$record.new"
    mv -- "${DESTDIR:-}$record.new" "${DESTDIR:-}$record"
    rm -f -- "$build/install_manifest.txt"
    echo "-- Installed: ${DESTDIR:-}$record"
    ;;
  uninstall)
    if [ ! -f "${DESTDIR:-}$record" ]; then
      echo "uninstall: nothing was installed to ${DESTDIR:-}$prefix (no ${DESTDIR:-}$record)" >&2
      exit 1
    fi
    # Read whole before anything goes: the record is one of the files it lists.
    mapfile -t lines <"${DESTDIR:-}$record"
    for line in "${lines[@]}"; do
      case $line in
        file\ *)
          file="${DESTDIR:-}${line#file }"
          if [ -e "$file" ] || [ -L "$file" ]; then
            rm -f -- "$file"
            echo "-- Removed: $file"
          fi
          ;;
      esac
    done
    for line in "${lines[@]}"; do
      case $line in
        dir\ *)
          dir="${DESTDIR:-}${line#dir }"
          if [ -d "$dir" ] && rmdir -- "$dir" 2>/dev/null; then echo "-- Removed: $dir/"; fi
          ;;
      esac
    done
    ;;
  *)
    echo "$usage" >&2
    exit 2
    ;;
esac
