# The full-screen export never loses or fakes data: a full disk (a small tmpfs, or else a
# file size limit) answered Y after room is made gives the whole file, N keeps the earlier
# copy, and a signal or a closed terminal at that point keeps it too. Names from the
# picker open exactly the entry listed. The table's bytes never change.
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/stop_export.bash"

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

# A signal or a closed terminal while the copy itself runs, at about 30% of a table of
# 1,000,000 records: the earlier copy kept, no temporary file left, status 128 + N.
e2e_tmux kill-server 2>/dev/null || true
if [ -n "$mounted" ]; then
  for _ in $(seq 50); do umount "$mounted" 2>/dev/null && break; sleep 0.1; done
  mounted=
fi
e2e_fresh
e2e_table HUGE.DBF "TEXT C 20"
printf '\x40\x42\x0f\x00' | dd of="$E2E_DIR/HUGE.DBF" bs=1 seek=4 conv=notrunc status=none
truncate -s -1 "$E2E_DIR/HUGE.DBF"
printf ' abcdefghijklmnopqrst' >"$E2E_ROOT/rec"
for _ in $(seq 20); do cat "$E2E_ROOT/rec" "$E2E_ROOT/rec" >"$E2E_ROOT/rec2"; mv "$E2E_ROOT/rec2" "$E2E_ROOT/rec"; done
head -c $((1000000 * 21)) "$E2E_ROOT/rec" >>"$E2E_DIR/HUGE.DBF"
printf '\x1a' >>"$E2E_DIR/HUGE.DBF"
rm "$E2E_ROOT/rec"
huge_sum=$(md5sum <"$E2E_DIR/HUGE.DBF")
huge_size=$(cd "$E2E_DIR" && "$E2E_PROG" HUGE.DBF >/dev/null && stat -c %s HUGE.ASC)

# Starts the export with an earlier copy of HUGE.ASC and stops the program once the new
# file holds 30% of the export: $pid is the stopped program. Fails when the export ended
# before it could be stopped there.
stopped_in_copy() {
  again
  printf 'the earlier copy' >"$E2E_DIR/HUGE.ASC"
  e2e_start
  e2e_wait "HUGE.DBF"
  e2e_keys Enter
  e2e_wait "Make HUGE.ASC from HUGE.DBF?"
  pid=$(e2e_pid)
  e2e_keys Enter
  stop_export_at "$pid" "$E2E_DIR/.HUGE.ASC.*.tmp" $((huge_size * 3 / 10))
}
# A start that cannot be stopped in time is tried again; where it never can, the
# journey is skipped.
stop_in_copy() {
  local try
  for try in 1 2 3 4 5; do
    stopped_in_copy && return 0
    kill -CONT "$pid" 2>/dev/null || true
  done
  echo "SKIP: the export always ended before it could be stopped"
  exit 77
}
expect_huge_kept() {
  [ "$(cat "$E2E_DIR/HUGE.ASC")" = "the earlier copy" ] || e2e_fail "$1: the earlier HUGE.ASC is gone"
  [ -z "$(find "$E2E_DIR" -name '.*.tmp')" ] || e2e_fail "$1: a temporary file is left: $(ls -A "$E2E_DIR")"
  [ "$(md5sum <"$E2E_DIR/HUGE.DBF")" = "$huge_sum" ] || e2e_fail "$1: the table changed"
}
for sig in TERM HUP INT; do
  stop_in_copy
  kill -s "$sig" "$pid"
  kill -CONT "$pid"
  want=$((128 + $(kill -l "$sig")))
  [ "$(e2e_exited)" = $want ] || e2e_fail "SIG$sig in the copy: status $(cat "$E2E_ROOT/status"), want $want"
  expect_huge_kept "SIG$sig in the copy"
done
# The terminal closed while the copy runs.
stop_in_copy
e2e_tmux kill-server
# The hangup reaches the program a moment after the server goes: let it on only then, or
# the rest of the copy may finish first.
for _ in $(seq 100); do
  pending=$(awk '/^(SigPnd|ShdPnd):/ { printf "%s ", $2 }' "/proc/$pid/status" 2>/dev/null) || break
  case $pending in *[13579bdf]\ *) break ;; esac
  sleep 0.05
done
kill -CONT "$pid" 2>/dev/null || true
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
kill -0 "$pid" 2>/dev/null && e2e_fail "the program goes on after its terminal closed in the copy"
expect_huge_kept "terminal closed in the copy"
e2e_pass
