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
