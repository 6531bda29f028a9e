#!/usr/bin/env bash
# Latency of one command-line run, against `sfdisk --dump` of the same disk image: the time a
# script pays for `talverin /Partition` and `talverin /Status`. Target: at most 1.5 x sfdisk.
#
#   bench/cli_latency.sh [program]      (default: build/bin/talverin; needs hyperfine)
#
# The commands are measured in several rounds with the order changing from round to round,
# so that a slow phase of the machine does not fall on one command only; the ratio of each
# round is printed, then the median ratio.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$root/build/bin/talverin}")
rounds=${ROUNDS:-5}
runs=${RUNS:-200}
command -v hyperfine >/dev/null || { echo "hyperfine is missing (apt-get install hyperfine)" >&2; exit 1; }
[ -x "$program" ] || { echo "no program at $program (build it first)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
image=$work/disk.img
truncate -s 256M "$image"
printf 'label: dos\nstart=2048, size=100M, type=6, bootable\nsize=60M, type=b\n' |
  sfdisk --no-reread --no-tell-kernel -q "$image"
export TALVERIN_DISKS=$image TALVERIN_FLOPPIES= TALVERIN_REBOOT=true XDG_RUNTIME_DIR=$work

bench() {  # bench LABEL [switches...]: a disk with and one without the boot manager
  local label=$1
  shift
  local ratios=()
  for round in $(seq 1 "$rounds"); do
    local commands=(-n sfdisk "sfdisk --dump $image" -n talverin "$program $*")
    if [ $((round % 2)) -eq 0 ]; then commands=(-n talverin "$program $*" -n sfdisk "sfdisk --dump $image"); fi
    # -i: the program's exit status is a result (the number of partitions), not a failure.
    if ! hyperfine -N -i --style none --warmup 20 --runs "$runs" --export-csv "$work/round.csv" "${commands[@]}" \
        >/dev/null 2>"$work/hyperfine.log"; then
      cat "$work/hyperfine.log" >&2
      exit 1
    fi
    # command,mean,stddev,median,user,system,min,max (seconds)
    local line
    line=$(awk -F, 'NR > 1 { median[$1] = $4 }
      END { printf "%.3f %.3f %.2f", median["sfdisk"] * 1000, median["talverin"] * 1000,
                                     median["talverin"] / median["sfdisk"] }' "$work/round.csv")
    read -r sfdisk_ms talverin_ms ratio <<<"$line"
    printf '  round %d: sfdisk --dump %s ms, talverin %s %s ms, ratio %s\n' \
      "$round" "$sfdisk_ms" "$*" "$talverin_ms" "$ratio"
    ratios+=("$ratio")
  done
  printf '%s: median ratio %s (target <= 1.5)\n' "$label" \
    "$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ r[NR] = $1 } END { print r[int((NR + 1) / 2)] }')"
}

echo "== disk without the boot manager"
bench "talverin /Partition" /Partition
bench "talverin /Status" /Status
# /Install ends with exit status 1 when it succeeds.
"$program" /Hidden /Install || [ $? -eq 1 ]
echo "== the same disk with the boot manager installed"
bench "talverin /Partition (installed)" /Partition
bench "talverin /Status (installed)" /Status
