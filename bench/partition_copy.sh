#!/bin/bash
# Saving a 1 GiB partition of a disk image to a partition file and loading it back through
# the partition transfer, side by side with dd bs=1M over the same bytes.
#
#   bench/partition_copy.sh [ROUNDS]
#
# The commands are interleaved (their order alternates from round to round) and always
# write over an existing destination, since freshly allocated memory and new files are slow
# to touch on virtual machines. A load flushes the disk before it reports success, so it is
# compared with dd conv=fsync; a save writes the file as dd does, unflushed.
# Environment: TALVERIN_BENCH_BUILD (build folder, default $TMPDIR/talverin-bench-build),
# TALVERIN_BENCH_MIB (partition size, default 1024), TMPDIR (where the image goes; it needs
# twice and a half the partition size).
set -euo pipefail

source "$(dirname "$0")/partition_bench.sh"
bench_prepare partition_copy "${1:-}" partition_copy_driver
driver=$build/bin/partition_copy_driver

# The four commands, named by direction and side.
command_of() {
  case $1 in
    save_ours) cmd=("$driver" save "$image" $first $count "$work/ours.par") ;;
    save_dd) cmd=(dd if="$image" of="$work/dd.par" bs=1M skip=1 count="$mib" status=none) ;;
    load_ours) cmd=("$driver" load "$image" $first $count "$work/ours.par") ;;
    load_dd) cmd=(dd if="$work/dd.par" of="$image" bs=1M seek=1 count="$mib" conv=notrunc,fsync status=none) ;;
  esac
}

# Runs one of them under /usr/bin/time; prints "seconds peak-KiB".
measure() {
  local memory=$work/memory start end
  command_of "$1"
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$memory" "${cmd[@]}"
  end=$(date +%s%N)
  echo "$(((end - start) / 1000))e-6 $(tail -n 1 "$memory")"
}

run() {
  command_of "$1"
  "${cmd[@]}"
}

# Warm-up: creates the destinations, and the two saves must agree byte for byte.
run save_ours
run save_dd
cmp "$work/ours.par" "$work/dd.par"
cmp --ignore-initial=$((first * 512)):0 --bytes=$((count * 512)) "$image" "$work/ours.par"

bench_run_rounds ours dd
# The loads wrote the same bytes back: the partition is still what was saved.
cmp --ignore-initial=$((first * 512)):0 --bytes=$((count * 512)) "$image" "$work/ours.par"

printf '%s\n' "${results[@]}" | awk -v mib="$mib" -v rounds="$rounds" "$BENCH_MEDIAN"'
  {
    key = $1 " " $2
    times[key] = times[key] " " ($3 + 0); n[key]++
    if ($4 > peak[key]) peak[key] = $4
  }
  END {
    printf "\n%d MiB partition, %d rounds, median wall time\n", mib, rounds
    printf "%-6s %-26s %9s %10s %12s\n", "", "command", "seconds", "MiB/s", "peak memory"
    split("save load", directions, " ")
    for (d = 1; d <= 2; d++) {
      dir = directions[d]
      ours = median(times[dir " ours"], n[dir " ours"]); dd = median(times[dir " dd"], n[dir " dd"])
      printf "%-6s %-26s %9.3f %10.0f %9.1f MiB\n", dir, "transfer, 1 step/sector", ours, mib / ours, peak[dir " ours"] / 1024
      printf "%-6s %-26s %9.3f %10.0f %9.1f MiB\n", dir, (dir == "save" ? "dd bs=1M" : "dd bs=1M conv=fsync"), dd, mib / dd, peak[dir " dd"] / 1024
      printf "%-6s throughput of the transfer relative to dd: %.2f\n", dir, dd / ours
    }
  }'
