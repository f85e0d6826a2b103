# The full-screen export never loses or fakes data: a full disk (a small tmpfs, or else a
# file size limit) answered Y after room is made gives the whole file, N keeps the earlier
# copy, and a signal or a closed terminal at that point keeps it too. Names from the
# picker open exactly the entry listed. The table's bytes never change.
source "$(dirname "$0")/lib.sh" "$1"

mounted=
cleanup_safety() {
  e2e_tmux kill-server 2>/dev/null || true
  if [ -n "$mounted" ]; then
    local i
    for i in $(seq 50); do umount "$mounted" 2>/dev/null && break; sleep 0.1; done
  fi
  e2e_cleanup
}
trap cleanup_safety EXIT

# How the disk is made full: a tmpfs of 2 MB over the table directory, else a file size
# limit that a wrapper sets before it starts the program.
mode=
if [ "$(id -u)" = 0 ] && mount -t tmpfs -o size=2m tmpfs "$E2E_DIR" 2>/dev/null; then
  mounted=$E2E_DIR mode=tmpfs
elif (ulimit -S -f 100) 2>/dev/null && command -v prlimit >/dev/null; then
  mode=limit
else
  echo "SKIP: neither a tmpfs nor a file size limit can be set here"
  exit 77
fi

# BIG.DBF: 20,000 records of one full character field, about 400 KB; its export is
# about 480 KB.
e2e_table BIG.DBF "TEXT C 20"
printf '\x20\x4e\x00\x00' | dd of="$E2E_DIR/BIG.DBF" bs=1 seek=4 conv=notrunc status=none
truncate -s -1 "$E2E_DIR/BIG.DBF"  # the end marker goes after the records
printf ' abcdefghijklmnopqrst' >"$E2E_ROOT/rec"
for _ in 1 2 3 4 5 6 7 8 9 10 11 12 13 14; do cat "$E2E_ROOT/rec" "$E2E_ROOT/rec" >"$E2E_ROOT/rec2"; mv "$E2E_ROOT/rec2" "$E2E_ROOT/rec"; done
head -c $((20000 * 21)) "$E2E_ROOT/rec" >>"$E2E_DIR/BIG.DBF"
printf '\x1a' >>"$E2E_DIR/BIG.DBF"
table_sum=$(md5sum <"$E2E_DIR/BIG.DBF")
(cd "$E2E_DIR" && "$E2E_PROG" BIG.DBF >/dev/null && mv BIG.ASC "$E2E_ROOT/whole.asc")
size=$(stat -c %s "$E2E_ROOT/whole.asc")

# The program fills the disk at about 30% of the export.
room=$((size * 3 / 10))
if [ $mode = tmpfs ]; then
  avail=$(df --output=avail -B1 "$E2E_DIR" | tail -1)
  head -c $((avail - room)) /dev/zero >"$E2E_DIR/filler" 2>/dev/null || true
  make_room() { rm -f "$E2E_DIR/filler"; }
else
  printf '#!/usr/bin/env bash\nulimit -S -f %d\nexec %q "$@"\n' $((room / 1024)) "$E2E_PROG" >"$E2E_ROOT/limited"
  chmod +x "$E2E_ROOT/limited"
  E2E_PROG=$E2E_ROOT/limited
  make_room() { prlimit --pid "$(e2e_pid)" --fsize=unlimited; }
fi

# Starts the program with an earlier copy of BIG.ASC and goes on to the disk-full prompt.
to_disk_full() {
  printf 'the earlier copy' >"$E2E_DIR/BIG.ASC"
  e2e_start
  e2e_wait "BIG.DBF"
  e2e_keys Enter
  e2e_wait "Make BIG.ASC from BIG.DBF?"
  e2e_keys Enter
  e2e_wait "disk full"
  e2e_expect_at 0 0 "proc QUARNEL1 line 51, disk full"
}
expect_kept() {
  [ "$(cat "$E2E_DIR/BIG.ASC")" = "the earlier copy" ] || e2e_fail "$1: the earlier BIG.ASC is gone"
  [ -z "$(find "$E2E_DIR" -name '.*.tmp')" ] || e2e_fail "$1: a temporary file is left: $(ls -A "$E2E_DIR")"
  [ "$(md5sum <"$E2E_DIR/BIG.DBF")" = "$table_sum" ] || e2e_fail "$1: the table changed"
}
again() {
  e2e_tmux kill-server 2>/dev/null || true
  rm -f "$E2E_ROOT"/status "$E2E_ROOT"/stty.* "$E2E_ROOT"/pid
}

# Y after room is made: the same file as an export that had room all along, in the viewer.
to_disk_full
make_room
e2e_keys y
e2e_wait '"abcdefghijklmnopqrst"'
cmp -s "$E2E_DIR/BIG.ASC" "$E2E_ROOT/whole.asc" || e2e_fail "BIG.ASC differs from the uninterrupted export"
[ "$(md5sum <"$E2E_DIR/BIG.DBF")" = "$table_sum" ] || e2e_fail "the table changed"
e2e_keys Escape
e2e_wait "Pick a File"
e2e_keys Escape
[ "$(e2e_exited)" = 0 ] || e2e_fail "exit status after the export: $(cat "$E2E_ROOT/status")"

# Each case below needs the disk full again.
refill() { if [ $mode = tmpfs ]; then head -c $((avail - room)) /dev/zero >"$E2E_DIR/filler" 2>/dev/null || true; fi; }

# N: the system ends, the earlier copy stays.
again; refill
to_disk_full
e2e_keys n
[ "$(e2e_exited)" = 1 ] || e2e_fail "exit status after N: $(cat "$E2E_ROOT/status")"
e2e_expect_restored
expect_kept "N at the disk-full prompt"

# SIGTERM at that point: 128 + 15, the earlier copy stays.
again; refill
to_disk_full
kill -TERM "$(e2e_pid)"
[ "$(e2e_exited)" = 143 ] || e2e_fail "exit status after SIGTERM: $(cat "$E2E_ROOT/status")"
expect_kept "SIGTERM"

# The terminal closed at that point: the program ends, the earlier copy stays.
again; refill
to_disk_full
pid=$(e2e_pid)
e2e_tmux kill-server
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
kill -0 "$pid" 2>/dev/null && e2e_fail "the program goes on after its terminal closed"
expect_kept "terminal closed"
again
rm -f "$E2E_DIR"/* "$E2E_DIR"/.??* 2>/dev/null || true
E2E_PROG=${E2E_BUILD}/src/app/quarnel1

# Names from the picker open the entry listed: a leading blank is kept, and "\" is an
# ordinary character, so neither another table nor another directory is reached.
mkdir -p "$E2E_DIR/sub" "$E2E_ROOT/other"
e2e_table " LEADSP.DBF" "NAME C 10" -- "leading"
e2e_table "LEADSP.DBF" "NAME C 10" -- "plain"
e2e_table 'sub\..\..\other\T.DBF' "NAME C 10" -- "backslash"
printf 'victim' >"$E2E_ROOT/other/T.ASC"
printf 'other copy' >"$E2E_DIR/LEADSP.ASC"
sums=$(cd "$E2E_DIR" && md5sum -- *.DBF)
e2e_start
e2e_wait " LEADSP.DBF"
e2e_keys Enter
e2e_wait "Make  LEADSP.ASC from  LEADSP.DBF?"
e2e_keys Enter
e2e_wait '"leading"'
e2e_keys Escape
e2e_wait "Pick a File"
e2e_expect_file "$E2E_DIR/ LEADSP.ASC" '"leading"\r\n\x1a'
[ "$(cat "$E2E_DIR/LEADSP.ASC")" = "other copy" ] || e2e_fail "LEADSP.ASC was written"
e2e_keys End Enter
# The output name is the text up to the first "." and ASC, as for any name.
e2e_wait 'Make sub\.ASC from sub\..\..\other\T.DBF?'
e2e_keys Enter
e2e_wait '"backslash"'
e2e_keys Escape
e2e_wait "Pick a File"
e2e_expect_file "$E2E_DIR/sub\\.ASC" '"backslash"\r\n\x1a'
[ "$(cat "$E2E_ROOT/other/T.ASC")" = victim ] || e2e_fail "another directory's T.ASC was written"
[ "$(cd "$E2E_DIR" && md5sum -- *.DBF)" = "$sums" ] || e2e_fail "a table changed"
e2e_keys Escape
[ "$(e2e_exited)" = 0 ] || e2e_fail "exit status: $(cat "$E2E_ROOT/status")"
e2e_pass
