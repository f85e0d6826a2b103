# Installing like a Linux program: `make install` into a DESTDIR puts the program and a
# manual page that renders, `make uninstall` takes them away again, and the Debian
# package holds the same files with their library dependencies.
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

# Install into a DESTDIR, under a PREFIX of its own.
dest="$WORK/dest"
DESTDIR=$dest PREFIX=/opt/q "$SRC/scripts/install.sh" install "$BUILD" >"$WORK/install.log"
[ -x "$dest/opt/q/bin/quarnel1" ] || fail "no program in $dest/opt/q/bin"
page="$dest/opt/q/share/man/man1/quarnel1.1"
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

DESTDIR=$dest PREFIX=/opt/q "$SRC/scripts/install.sh" uninstall "$BUILD" >/dev/null
left=$(find "$dest" -type f)
[ -z "$left" ] || fail "uninstall left: $left"
echo "ok: uninstall removes what install put there"

# The package, built beside the build and not in it.
(cd "$WORK" && cpack --config "$BUILD/CPackConfig.cmake" -G DEB -B "$WORK/pkg" >"$WORK/cpack.log" 2>&1) ||
  fail "cpack failed: $(tail -20 "$WORK/cpack.log")"
deb=$(ls "$WORK"/pkg/quarnel_*.deb)
echo "figure: package $(basename "$deb"), $(stat -c %s "$deb") bytes"
dpkg-deb -c "$deb" | awk '{ print $6 }' | sort >"$WORK/contents"
for want in ./usr/bin/quarnel1 ./usr/share/man/man1/quarnel1.1; do
  grep -qx "$want" "$WORK/contents" || fail "the package lacks $want: $(cat "$WORK/contents")"
done
grep -v '/$' "$WORK/contents" | grep -vxE '\./usr/bin/quarnel1|\./usr/share/man/man1/quarnel1\.1' &&
  fail "the package holds more than the program and its page"
depends=$(dpkg-deb -f "$deb" Depends)
echo "figure: Depends: $depends"
for lib in libc6 libtinfo6; do
  [[ "$depends" == *"$lib "* ]] || fail "Depends lacks $lib: $depends"
done
dpkg-deb -x "$deb" "$WORK/unpacked"
[ "$("$WORK/unpacked/usr/bin/quarnel1" --version)" = "Quarnel 1.0" ] || fail "the packaged program does not run"
echo "ok: the package holds the program and its page, with their dependencies"
echo "PASS: install_package"
