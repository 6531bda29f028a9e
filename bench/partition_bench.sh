# What the partition copy benchmarks share; sourced by them after `set -euo pipefail`.
#
#   bench_prepare NAME ROUNDS TARGET...
#     Checks the tools, sets rounds (default 5), mib, build, first and count, builds the
#     drivers TARGET... (a build folder that exists keeps its configuration; a new one is an
#     optimised build without the tests), and makes $work, removed at exit, holding $image:
#     a disk image whose partition 1 holds $mib MiB of random bytes from sector $first.
#     Undo files of the runs go into $work as well: they are not the user's.
#   bench_run_rounds SIDE...
#     Runs `measure DIRECTION_SIDE` (the script's own) for both directions and every side,
#     $rounds times, the order of the sides rotating from round to round; its lines, prefixed
#     with direction and side, go into the array results.
#   BENCH_MEDIAN
#     An awk function median(list, n): the median of the n numbers in the text list.

bench_prepare() {
  local name=$1 source_dir tool
  rounds=${2:-5}
  shift 2
  mib=${TALVERIN_BENCH_MIB:-1024}
  source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  build=${TALVERIN_BENCH_BUILD:-${TMPDIR:-/tmp}/talverin-bench-build}

  for tool in sfdisk dd cmp /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "$name.sh: $tool is missing (Debian: fdisk, coreutils, diffutils, time)" >&2; exit 1; }
  done

  if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVERIN_TESTS=OFF >/dev/null
  fi
  cmake --build "$build" --target "$@" >"$build/${name}_build.log" 2>&1 ||
    { cat "$build/${name}_build.log" >&2; exit 1; }

  work=$(mktemp -d "${TMPDIR:-/tmp}/talverin-bench-XXXXXX")
  trap 'rm -rf "$work"' EXIT
  export XDG_STATE_HOME=$work/state
  image=$work/disk.img
  first=2048                   # the partition starts at 1 MiB
  count=$((mib * 2048))

  echo "Preparing a $((mib + 2)) MiB image with a $mib MiB partition of random bytes..."
  truncate -s $(((mib + 2) * 1024 * 1024)) "$image"
  printf 'label: dos\nstart=%d, size=%d, type=83\n' $first $count |
    sfdisk --no-reread --no-tell-kernel -q "$image"
  dd if=/dev/urandom of="$image" bs=1M seek=1 count="$mib" conv=notrunc status=none
}

bench_run_rounds() {
  local sides=("$@") round direction k who
  results=()
  for ((round = 0; round < rounds; round++)); do
    for direction in save load; do
      for ((k = 0; k < ${#sides[@]}; k++)); do
        who=${sides[$(((round + k) % ${#sides[@]}))]}
        results+=("$direction $who $(measure "${direction}_$who")")
      done
    done
  done
}

BENCH_MEDIAN='
  function median(list, n,    i, j, t, a) {
    split(list, a, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }'
