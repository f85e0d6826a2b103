#!/usr/bin/env bash
# Runs the benchmarks of a build. Every figure is given against a baseline measured in
# the same run, since the machines are shared and single timings are noisy.
set -euo pipefail
build=$1
records=${EXPORT_RECORDS:-1000000}
runs=${BENCH_RUNS:-5}
work=$(mktemp -d)
src=$(cd "$(dirname "$0")/.." && pwd)
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# The whole program, start to exit, from outside: "SECONDS PEAK_KIB".
whole() {
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null
  end=$(date +%s%N)
  echo "$(awk -v n="$((end - start))" 'BEGIN { printf "%.4f", n / 1e9 }') $(cat "$work/rss")"
}

# The figures the export is held to, each beside its baseline from the same run: the CSV
# export against the delimited one (1,000,000 records), the delimited export into a new
# file against a 1 MiB block copy (3,000,000 records) on every processor and on two, the
# peak memory of each, and the bytes on one processor against all.
pipeline_figures() {
  local program=$build/src/app/quarnel1 dir=$work/pipeline
  mkdir -p "$dir"
  "$build/bench/export_bench" generate "$dir/BIG.DBF" "${CSV_RECORDS:-1000000}"
  local delimited=() csv=() peak=0
  # Each pair after the page cache is written back, so that no pair pays for the one
  # before; each program goes first every other time.
  for run in $(seq "$runs"); do
    sync
    for order in $((run % 2)) $((1 - run % 2)); do
      if [ "$order" = 1 ]; then
        read -r seconds kib < <(whole "$program" "$dir/BIG.DBF")
        delimited+=("$seconds")
      else
        read -r seconds kib < <(whole "$program" --csv "$dir/BIG.DBF")
        csv+=("$seconds")
      fi
      [ "$kib" -gt "$peak" ] && peak=$kib
    done
  done
  local d c
  d=$(printf '%s\n' "${delimited[@]}" | median)
  c=$(printf '%s\n' "${csv[@]}" | median)
  echo "pipeline figures, whole programs, median of $runs alternating runs, sync before each:"
  echo "  CSV export of ${CSV_RECORDS:-1000000} records ${c}s, delimited export ${d}s: $(ratio "$c" "$d") x (target 1.2 x)"
  for cpus in all 0,1; do
    local pin=()
    [ "$cpus" != all ] && pin=(taskset -c "$cpus")
    "$build/bench/export_bench" generate "$dir/BIG.DBF" "${COPY_RECORDS:-3000000}"
    local export_new=() copy_new=()
    for run in $(seq "$runs"); do
      rm -f "$dir/BIG.ASC" "$dir/copy.out"
      sync
      for order in $((run % 2)) $((1 - run % 2)); do
        if [ "$order" = 1 ]; then
          read -r seconds kib < <(whole "${pin[@]}" "$program" "$dir/BIG.DBF")
          export_new+=("$seconds")
          [ "$kib" -gt "$peak" ] && peak=$kib
        else
          read -r seconds kib < <(whole "${pin[@]}" "$build/bench/block_copy" "$dir/BIG.DBF" "$dir/copy.out")
          copy_new+=("$seconds")
        fi
      done
    done
    local e b target=0.8
    [ "$cpus" != all ] && target=1.0
    e=$(printf '%s\n' "${export_new[@]}" | median)
    b=$(printf '%s\n' "${copy_new[@]}" | median)
    echo "  delimited export of ${COPY_RECORDS:-3000000} records into a new file ${e}s, 1 MiB block copy ${b}s, processors $cpus: $(ratio "$e" "$b") x (target $target x)"
  done
  echo "  peak memory of every export above: $peak KiB (target under 16 MB)"
  # The same bytes from one processor and from all, for both formats.
  "$build/bench/export_bench" generate "$dir/BIG.DBF" "${CSV_RECORDS:-1000000}"
  local same=yes
  for format in delimited csv; do
    local args=() out=$dir/BIG.ASC
    [ $format = csv ] && args=(--csv) out=$dir/BIG.csv
    "$program" "${args[@]}" "$dir/BIG.DBF" >/dev/null && mv "$out" "$dir/all.out"
    taskset -c 0 "$program" "${args[@]}" "$dir/BIG.DBF" >/dev/null
    cmp -s "$out" "$dir/all.out" || same="no ($format differs)"
  done
  echo "  bytes identical on one processor and on all: $same"
  rm -rf "$dir"
}

# A table with a memo field against the same table without it (1,000,000 records; the memo
# file 1,000 short texts that two records in three point to): the delimited export, which
# copies such a table field by field and reads no memo, by time a record; the CSV, which
# writes the memo texts, by time an output byte. Side by side, each first every other time.
memo_figures() {
  local dir=$work/memo n=${MEMO_RECORDS:-1000000}
  mkdir -p "$dir"
  "$build/bench/export_bench" generate "$dir/NOTES.DBF" "$n" notes
  "$build/bench/export_bench" generate "$dir/PLAIN.DBF" "$n" plain
  local -A times=()
  local -A bytes=()
  for run in $(seq "$runs"); do
    for format in export csv; do
      local tables=(NOTES PLAIN)
      [ $((run % 2)) = 0 ] && tables=(PLAIN NOTES)
      for t in "${tables[@]}"; do
        read -r seconds _ < <("$build/bench/export_bench" $format "$dir/$t.DBF" "$dir/$t.out")
        times[$format.$t]+="$seconds "
        bytes[$format.$t]=$(stat -c %s "$dir/$t.out")
      done
    done
  done
  med() { printf '%s\n' ${times[$1]} | median; }
  local em ep cm cp
  em=$(med export.NOTES) ep=$(med export.PLAIN) cm=$(med csv.NOTES) cp=$(med csv.PLAIN)
  echo "memo table against the same table without its memo field, $n records, median of $runs runs:"
  echo "  delimited export ${em}s against ${ep}s: $(ratio "$em" "$ep") x the time a record (target 1.3 x)"
  echo "  CSV export ${cm}s of ${bytes[csv.NOTES]} bytes against ${cp}s of ${bytes[csv.PLAIN]} bytes:" \
    "$(awk -v a="$cm" -v b="${bytes[csv.NOTES]}" -v c="$cp" -v d="${bytes[csv.PLAIN]}" 'BEGIN { printf "%.2f", (a / b) / (c / d) }') x the time an output byte (target 1.5 x)"
  rm -rf "$dir"
}

if [ -n "${MEMO_ONLY:-}" ]; then
  memo_figures
  exit 0
fi

if [ -n "${PIPELINE_ONLY:-}" ]; then
  pipeline_figures
  exit 0
fi

if [ -x "$build/bench/export_bench" ] && [ -x "$build/bench/block_copy" ]; then
  mbs() { awk -v s="$size" -v t="$1" 'BEGIN { printf "%.0f MB/s", s / 1e6 / t }'; }
  # A dBASE III table of number text, and a Visual FoxPro one with the binary kinds I, Y, B, T.
  for kind in dbase3 vfp; do
    table=$work/BIG.DBF
    if [ $kind = vfp ]; then
      "$build/bench/export_bench" generate "$table" "$records" vfp
    else
      "$build/bench/export_bench" generate "$table" "$records"
    fi
    size=$(stat -c %s "$table")
    copy=() export=() rss=() csv=() csv_rss=() copy_whole=() export_whole=()
    for _ in $(seq "$runs"); do
      start=$(date +%s%N)
      copy+=("$("$build/bench/block_copy" "$table" "$work/copy.out")")
      middle=$(date +%s%N)
      read -r seconds kib < <("$build/bench/export_bench" export "$table" "$work/BIG.ASC")
      end=$(date +%s%N)
      export+=("$seconds") rss+=("$kib")
      copy_whole+=("$((middle - start))") export_whole+=("$((end - middle))")
      read -r seconds kib < <("$build/bench/export_bench" csv "$table" "$work/BIG.csv")
      csv+=("$seconds") csv_rss+=("$kib")
    done
    # Both into new files: no earlier output to replace or to give back. Each goes first
    # every other time, so neither always starts on the other's unwritten pages.
    copy_new=() export_new=()
    for run in $(seq "$runs"); do
      rm -f "$work/copy.out" "$work/BIG.ASC"
      if [ $((run % 2)) = 1 ]; then
        copy_new+=("$("$build/bench/block_copy" "$table" "$work/copy.out")")
        read -r seconds kib < <("$build/bench/export_bench" export "$table" "$work/BIG.ASC")
      else
        read -r seconds kib < <("$build/bench/export_bench" export "$table" "$work/BIG.ASC")
        copy_new+=("$("$build/bench/block_copy" "$table" "$work/copy.out")")
      fi
      export_new+=("$seconds")
    done
    c=$(printf '%s\n' "${copy[@]}" | median)
    e=$(printf '%s\n' "${export[@]}" | median)
    r=$(printf '%s\n' "${rss[@]}" | median)
    v=$(printf '%s\n' "${csv[@]}" | median)
    vr=$(printf '%s\n' "${csv_rss[@]}" | median)
    echo "export of the $kind table, $records records ($size bytes), median of $runs runs, each replacing the output of the run before:"
    echo "  block copy of the table  ${c}s  ($(mbs "$c") of table read)"
    echo "  export                   ${e}s  ($(mbs "$e") of table read, $(awk -v e="$e" -v c="$c" 'BEGIN { printf "%.2f", e / c }') x the block copy), peak RSS ${r} KiB"
    echo "  CSV export               ${v}s  ($(awk -v v="$v" -v e="$e" 'BEGIN { printf "%.2f", v / e }') x the export), peak RSS ${vr} KiB"
    cn=$(printf '%s\n' "${copy_new[@]}" | median)
    en=$(printf '%s\n' "${export_new[@]}" | median)
    echo "  into new files: block copy ${cn}s, export ${en}s ($(awk -v e="$en" -v c="$cn" 'BEGIN { printf "%.2f", e / c }') x)"
    # The programs as a whole, from start to exit: with the release of the file each one
    # replaces, which the export leaves to a thread of its own.
    cw=$(printf '%s\n' "${copy_whole[@]}" | median)
    ew=$(printf '%s\n' "${export_whole[@]}" | median)
    echo "  whole programs, start to exit: block copy $(awk -v n="$cw" 'BEGIN { printf "%.6f", n / 1e9 }')s, export $(awk -v n="$ew" 'BEGIN { printf "%.6f", n / 1e9 }')s ($(awk -v e="$ew" -v c="$cw" 'BEGIN { printf "%.2f", e / c }') x)"
    rm -f "$work"/*
  done
  # Memory with a large memo file: a memo for most records and one of 8 MB.
  memo_records=$((records / 4))
  "$build/bench/export_bench" generate "$work/MEMO.DBF" "$memo_records" memo
  memo_size=$(stat -c %s "$work/MEMO.DBT")
  csv=() csv_rss=()
  for _ in $(seq "$runs"); do
    read -r seconds kib < <("$build/bench/export_bench" csv "$work/MEMO.DBF" "$work/MEMO.csv")
    csv+=("$seconds") csv_rss+=("$kib")
  done
  echo "CSV export of a memo table, $memo_records records, memo file of $memo_size bytes, median of $runs runs:"
  echo "  $(printf '%s\n' "${csv[@]}" | median)s, peak RSS $(printf '%s\n' "${csv_rss[@]}" | median) KiB"
  rm -f "$work"/*
fi

# The batch over many one-block tables of one directory whose outputs are not there yet:
# its time a table should not grow with the tables beside it. A shell loop that starts
# cp once per table is the baseline, in the same directory.
many_tables_figures() {
  local program dir=$work/many n i
  program=$(realpath "$build")/src/app/quarnel1
  local -A batch copy
  for n in 1000 8000; do
    rm -rf "$dir"
    mkdir -p "$dir"
    for ((i = 1; i <= n; i++)); do cp "$src/examples/SALES.DBF" "$dir/T$i.DBF"; done
    local b=() c=()
    for _ in $(seq "$runs"); do
      rm -f "$dir"/*.ASC "$dir"/*.CPY
      read -r seconds _ < <(cd "$dir" && whole "$program" T*.DBF)
      b+=("$seconds")
      local start end
      start=$(date +%s%N)
      (cd "$dir" && for f in T*.DBF; do cp "$f" "${f%.DBF}.CPY"; done)
      end=$(date +%s%N)
      c+=("$(awk -v n="$((end - start))" 'BEGIN { printf "%.4f", n / 1e9 }')")
    done
    batch[$n]=$(printf '%s\n' "${b[@]}" | median)
    copy[$n]=$(printf '%s\n' "${c[@]}" | median)
  done
  rm -rf "$dir"
  per() { awk -v t="$1" -v n="$2" 'BEGIN { printf "%.3f ms", t * 1000 / n }'; }
  echo "batch over one-block tables of one directory, outputs not there yet, median of $runs runs:"
  for n in 1000 8000; do
    echo "  $n tables: batch ${batch[$n]}s ($(per "${batch[$n]}" "$n") a table), cp loop ${copy[$n]}s ($(per "${copy[$n]}" "$n") a table): $(ratio "${batch[$n]}" "${copy[$n]}") x the cp loop (target under 1 x)"
  done
  echo "  8000 tables against eight times 1000: $(ratio "${batch[8000]}" "$(awk -v t="${batch[1000]}" 'BEGIN { print t * 8 }')") x (target 1.2 x at most)"
}

if [ -x "$build/src/app/quarnel1" ]; then
  many_tables_figures
fi

if [ -x "$build/src/app/quarnel1" ] && [ -x "$build/bench/block_copy" ]; then
  pipeline_figures
fi

if [ -x "$build/bench/export_bench" ]; then
  memo_figures
fi

for prog in terminal_bench pick_bench viewer_bench; do
  if [ -x "$build/bench/$prog" ]; then
    echo "$prog:"
    case $prog in
      viewer_bench) "$build/bench/$prog" "$work" ;;
      *) "$build/bench/$prog" ;;
    esac
  fi
done
