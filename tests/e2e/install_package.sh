# Installing like a Linux program: `make install` into a DESTDIR puts the program, a
# manual page that renders and the copyright and changelog files, `make uninstall` takes
# them away again with the directories the install made, and the Debian package holds the
# same files with their library dependencies and passes lintian.
set -euo pipefail
BUILD=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
SRC=$(cd "$(dirname "$0")/../.." && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}
for tool in man dpkg-deb dpkg-shlibdeps cpack; do
  command -v "$tool" >/dev/null 2>&1 || {
    echo "SKIP: $tool is not installed (scripts/deps.sh test installs it)"
    exit 77
  }
done

# Install into a DESTDIR, under a PREFIX of its own, where one directory is there already.
dest="$WORK/dest"
mkdir -p "$dest/opt/q/share/man"
DESTDIR=$dest PREFIX=/opt/q "$SRC/scripts/install.sh" install "$BUILD" >"$WORK/install.log"
[ -x "$dest/opt/q/bin/quarnel1" ] || fail "no program in $dest/opt/q/bin"
page="$dest/opt/q/share/man/man1/quarnel1.1.gz"
[ -f "$page" ] || fail "no manual page at $page"
[ "$("$dest/opt/q/bin/quarnel1" --version)" = "Quarnel 1.0" ] || fail "the installed program does not answer --version"
"$dest/opt/q/bin/quarnel1" --help | tail -1 | grep -q "man quarnel1" || fail "--help does not end with the manual page"

# The page renders without complaints, with every section a user looks for.
MANWIDTH=80 man --warnings -l "$page" >"$WORK/page.txt" 2>"$WORK/page.err" || fail "man -l failed: $(cat "$WORK/page.err")"
[ -s "$WORK/page.err" ] && fail "man -l warns: $(cat "$WORK/page.err")"
for section in NAME SYNOPSIS DESCRIPTION SCREENS KEYS COLORS.MEM "BATCH MODE" "EXIT STATUS" TERMINAL; do
  grep -q "^$section\$" "$WORK/page.txt" || fail "the manual page has no section $section"
done
grep -q "quarnel1 - copy dBASE tables" "$WORK/page.txt" || fail "the page's NAME line"
echo "ok: installed into a DESTDIR, the manual page renders"

DESTDIR=$dest PREFIX=/opt/q "$SRC/scripts/install.sh" uninstall >/dev/null
left=$(find "$dest" -mindepth 1 | sort)
[ "$left" = "$dest/opt
$dest/opt/q
$dest/opt/q/share
$dest/opt/q/share/man" ] || fail "uninstall left: $left"
echo "ok: uninstall removes what install put there, and the directories it made"

# From a clean clone: `make install` builds what it installs (the manual page too), and
# `make uninstall` after `make clean`, with no build folder left, still removes it all.
clone="$WORK/clone"
if git -C "$SRC" rev-parse --git-dir >/dev/null 2>&1; then
  git clone -q "$SRC" "$clone" 2>"$WORK/clone.log" || fail "git clone: $(cat "$WORK/clone.log")"
else
  mkdir "$clone"
  tar -C "$SRC" --exclude='./build*' -cf - . | tar -C "$clone" -xf -
fi
stage="$WORK/stage"
make -C "$clone" install DESTDIR="$stage" JOBS=3 >"$WORK/clone-install.log" 2>&1 ||
  fail "make install in a clean clone: $(tail -20 "$WORK/clone-install.log")"
installed=$(cd "$stage" && find . -type f | sort | tr '\n' ' ')
expected="./usr/local/bin/quarnel1 ./usr/local/share/doc/quarnel/changelog.gz ./usr/local/share/doc/quarnel/copyright "
expected+="./usr/local/share/doc/quarnel/install-record ./usr/local/share/man/man1/quarnel1.1.gz "
[ "$installed" = "$expected" ] || fail "make install in a clean clone installed $installed, not $expected"
[ "$("$stage/usr/local/bin/quarnel1" --version)" = "Quarnel 1.0" ] || fail "the program installed from the clone does not run"
make -C "$clone" clean >/dev/null
[ ! -e "$clone/build" ] || fail "make clean left the build folder"
make -C "$clone" uninstall DESTDIR="$stage" >"$WORK/clone-uninstall.log" 2>&1 ||
  fail "make uninstall after make clean: $(cat "$WORK/clone-uninstall.log")"
left=$(find "$stage" -mindepth 1)
[ -z "$left" ] || fail "make uninstall after make clean left: $left"
make -C "$clone" uninstall DESTDIR="$stage" >"$WORK/clone-uninstall.log" 2>&1 &&
  fail "a second make uninstall succeeds"
grep -q "uninstall: nothing was installed to $stage/usr/local" "$WORK/clone-uninstall.log" ||
  fail "a second make uninstall says: $(cat "$WORK/clone-uninstall.log")"
echo "ok: from a clean clone make install builds what it installs; make uninstall after make clean removes it"

# The package, built beside the build and not in it.
(cd "$WORK" && cpack --config "$BUILD/CPackConfig.cmake" -G DEB -B "$WORK/pkg" >"$WORK/cpack.log" 2>&1) ||
  fail "cpack failed: $(tail -20 "$WORK/cpack.log")"
deb=$(ls "$WORK"/pkg/quarnel_*.deb)
echo "figure: package $(basename "$deb"), $(stat -c %s "$deb") bytes"
dpkg-deb -c "$deb" | awk '{ print $6 }' | sort >"$WORK/contents"
files="./usr/bin/quarnel1 ./usr/share/doc/quarnel/changelog.gz ./usr/share/doc/quarnel/copyright ./usr/share/man/man1/quarnel1.1.gz"
[ "$(grep -v '/$' "$WORK/contents" | tr '\n' ' ')" = "$files " ] ||
  fail "the package holds $(grep -v '/$' "$WORK/contents" | tr '\n' ' '), not $files"
depends=$(dpkg-deb -f "$deb" Depends)
echo "figure: Depends: $depends"
for lib in libc6 libtinfo6; do
  [[ "$depends" == *"$lib "* ]] || fail "Depends lacks $lib: $depends"
done
dpkg-deb -x "$deb" "$WORK/unpacked"
[ "$("$WORK/unpacked/usr/bin/quarnel1" --version)" = "Quarnel 1.0" ] || fail "the packaged program does not run"
# The copyright file carries the license of LICENSE, word for word.
sed -n '/^License: MIT$/,$p' "$WORK/unpacked/usr/share/doc/quarnel/copyright" | tail -n +2 | sed 's/^ //; s/^\.$//' \
  >"$WORK/license"
sed -n '/^Permission/,$p' "$SRC/LICENSE" | cmp -s - "$WORK/license" || fail "the copyright file's license is not LICENSE's"
echo "ok: the package holds the program, its page and its copyright, with their dependencies"

# Debian's own checker finds no error and nothing to warn of.
command -v lintian >/dev/null 2>&1 || {
  echo "SKIP: lintian is not installed (scripts/deps.sh test installs it)"
  exit 77
}
lintian --fail-on error,warning "$deb" >"$WORK/lintian.log" 2>&1 || fail "lintian: $(grep -v 'root privileges' "$WORK/lintian.log")"
grep -E '^[EW]: ' "$WORK/lintian.log" && fail "lintian reports the lines above"
echo "ok: lintian passes the package"
echo "PASS: install_package"
