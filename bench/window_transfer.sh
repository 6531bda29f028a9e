#!/bin/bash
# Saving a 1 GiB partition of a disk image to a partition file and loading it back through
# the transfer dialog of the window mode (offscreen, with its progress bar and its message
# handling every 100 sectors), side by side with the same copy made without the dialog in the
# same kind of process ("bare"), by the model alone (the command line's transfer,
# bench/partition_copy_driver) and with dd bs=1M.
#
#   bench/window_transfer.sh [ROUNDS]
#
# The commands are interleaved (their order rotates from round to round) and always write
# over an existing destination, since freshly allocated memory and new files are slow to
# touch on virtual machines. A load flushes the disk before it reports success, so it is
# compared with dd conv=fsync; a save writes the file as dd does, unflushed. The window's
# process time includes the start of Qt; its RunTransfer time is the copy alone.
# Environment: TALVERIN_BENCH_BUILD (build folder, default $TMPDIR/talverin-bench-build),
# TALVERIN_BENCH_MIB (partition size, default 1024), TMPDIR (where the image goes; it needs
# four and a half times the partition size).
set -euo pipefail

source "$(dirname "$0")/partition_bench.sh"
bench_prepare window_transfer "${1:-}" window_transfer_driver partition_copy_driver
window=$build/bin/window_transfer_driver
model=$build/bin/partition_copy_driver

# The eight commands, named by direction and side.
command_of() {
  case $1 in
    save_window) cmd=("$window" save "$image" "$work/window.par") ;;
    save_bare) cmd=("$window" save "$image" "$work/bare.par" bare) ;;
    save_model) cmd=("$model" save "$image" $first $count "$work/model.par") ;;
    save_dd) cmd=(dd if="$image" of="$work/dd.par" bs=1M skip=1 count="$mib" status=none) ;;
    load_window) cmd=("$window" load "$image" "$work/window.par") ;;
    load_bare) cmd=("$window" load "$image" "$work/bare.par" bare) ;;
    load_model) cmd=("$model" load "$image" $first $count "$work/model.par") ;;
    load_dd) cmd=(dd if="$work/dd.par" of="$image" bs=1M seek=1 count="$mib" conv=notrunc,fsync status=none) ;;
  esac
}

# Runs one of them; prints "process-seconds inner-seconds cpu-seconds": the wall time, the
# window's RunTransfer time (the process time for the others), and user plus system time,
# which the other work on a shared machine disturbs less than the wall time.
measure() {
  local start end output usage=$work/usage
  command_of "$1"
  start=$(date +%s%N)
  output=$(/usr/bin/time -f '%U %S' -o "$usage" "${cmd[@]}")
  end=$(date +%s%N)
  local process="$(((end - start) / 1000))e-6"
  echo "$process ${output:-$process} $(tail -n 1 "$usage" | awk '{ print $1 + $2 }')"
}

# Warm-up: creates the destinations, and the saves must agree byte for byte.
sides=(window bare model dd)
for who in "${sides[@]}"; do command_of "save_$who"; "${cmd[@]}" >/dev/null; done
for who in window bare model; do cmp "$work/$who.par" "$work/dd.par"; done

bench_run_rounds "${sides[@]}"
# The loads wrote the same bytes back: the partition is still what was saved.
cmp --ignore-initial=$((first * 512)):0 --bytes=$((count * 512)) "$image" "$work/window.par"

printf '%s\n' "${results[@]}" | awk -v mib="$mib" -v rounds="$rounds" "$BENCH_MEDIAN"'
  {
    key = $1 " " $2
    process[key] = process[key] " " ($3 + 0); inner[key] = inner[key] " " ($4 + 0); cpu[key] = cpu[key] " " ($5 + 0)
    n[key]++
  }
  END {
    printf "\n%d MiB partition, %d rounds, medians in seconds (cpu: user + system)\n", mib, rounds
    printf "%-6s %-40s %9s %10s %7s\n", "", "command", "seconds", "MiB/s", "cpu"
    split("save load", directions, " ")
    for (d = 1; d <= 2; d++) {
      dir = directions[d]
      w = median(process[dir " window"], n[dir " window"]); wi = median(inner[dir " window"], n[dir " window"])
      b = median(process[dir " bare"], n[dir " bare"]); bi = median(inner[dir " bare"], n[dir " bare"])
      m = median(process[dir " model"], n[dir " model"]); dd = median(process[dir " dd"], n[dir " dd"])
      wc = median(cpu[dir " window"], n[dir " window"]); bc = median(cpu[dir " bare"], n[dir " bare"])
      mc = median(cpu[dir " model"], n[dir " model"]); dc = median(cpu[dir " dd"], n[dir " dd"])
      printf "%-6s %-40s %9.3f %10.0f %7.2f\n", dir, "transfer dialog (process)", w, mib / w, wc
      printf "%-6s %-40s %9.3f %10.0f\n", dir, "transfer dialog (the copy alone)", wi, mib / wi
      printf "%-6s %-40s %9.3f %10.0f %7.2f\n", dir, "bare, same process (process)", b, mib / b, bc
      printf "%-6s %-40s %9.3f %10.0f\n", dir, "bare, same process (the copy alone)", bi, mib / bi
      printf "%-6s %-40s %9.3f %10.0f %7.2f\n", dir, "model transfer, 1 step/sector (process)", m, mib / m, mc
      printf "%-6s %-40s %9.3f %10.0f %7.2f\n", dir, (dir == "save" ? "dd bs=1M" : "dd bs=1M conv=fsync"), dd, mib / dd, dc
      printf "%-6s dialog relative to the bare copy: %.2f (cpu %+.2f s); to the model copy: %.2f; to dd: %.2f\n",
        dir, wi / bi, wc - bc, w / m, w / dd
    }
  }'
