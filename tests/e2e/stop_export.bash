# Stopping a running export part-way, for the journeys that interrupt one; sourced by
# them (it needs no tmux).

# stop_export_at PID NEW_FILE_GLOB SIZE: waits for the export's new file (a glob such as
# "dir/.BIG.ASC.*.tmp"), stops the program with SIGSTOP as soon as it exists, then lets it
# on in small steps until the file holds SIZE bytes. Fails when the export ended first.
stop_export_at() {
  local pid=$1 glob=$2 size=$3 part=() i grown
  for ((i = 0; i < 100000; i++)); do
    part=($glob)
    [ -e "${part[0]}" ] && break
  done
  kill -STOP "$pid" 2>/dev/null || return 1
  [ -e "${part[0]}" ] || return 1
  while grown=$(stat -c %s "${part[0]}" 2>/dev/null); do
    [ "$grown" -ge "$size" ] && return 0
    kill -CONT "$pid"; sleep 0.001; kill -STOP "$pid"
  done
  return 1
}

# make_big_table SOURCE OUT RECORDS: OUT holds RECORDS copies of SOURCE's first record
# under SOURCE's header, with the count set; its export takes a while.
make_big_table() {
  local source=$1 out=$2 records=$3 hdrlen reclen count
  hdrlen=$(od -An -tu2 -j8 -N2 "$source" | tr -d ' ')
  reclen=$(od -An -tu2 -j10 -N2 "$source" | tr -d ' ')
  count=$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((records & 255)) $((records >> 8 & 255)) $((records >> 16 & 255)) $((records >> 24 & 255)))
  { head -c 4 "$source"; printf "$count"; tail -c +9 "$source" | head -c $((hdrlen - 8)); } >"$out"
  tail -c +$((hdrlen + 1)) "$source" | head -c "$reclen" >"$out.rec"
  local have=1
  while [ $((have * 2)) -le "$records" ]; do cat "$out.rec" "$out.rec" >"$out.rec2"; mv "$out.rec2" "$out.rec"; have=$((have * 2)); done
  cat "$out.rec" >>"$out"
  head -c $(((records - have) * reclen)) "$out.rec" >>"$out"
  rm "$out.rec"
}
