# Shared by ./run and ./test: installs the Debian packages the project needs when they are
# missing, and builds. Source it; it defines install_packages and build.

TALVERIN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

TALVERIN_PACKAGES=(g++ cmake ninja-build pkg-config googletest libgtest-dev libgmock-dev nasm libsimpleini-dev
  nettle-dev fdisk dosfstools mtools qemu-system-x86 syslinux syslinux-common clang libclang-rt-14-dev hyperfine groff-base
  util-linux qt6-base-dev xvfb xdotool desktop-file-utils libxml2-utils shared-mime-info librsvg2-bin)

# The fuzz build, as ./test and tools/fuzz-long make it in the one folder they share (the
# same options, so that neither reconfigures the other's build): optimised, the sanitizers'
# checks kept, without the window mode.
TALVERIN_FUZZ_OPTIONS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  -DTALVERIN_TESTS=OFF -DTALVERIN_FUZZ=ON -DTALVERIN_WINDOW_MODE=OFF)

install_packages() {
  local missing=()
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# build DIR [cmake options...]; BUILD_TARGETS may name the targets. Quiet unless it fails.
build() {
  local dir=$1
  shift
  mkdir -p "$dir"
  local targets=()
  [ -n "${BUILD_TARGETS:-}" ] && targets=(--target $BUILD_TARGETS)
  if ! { cmake -S "$TALVERIN_ROOT" -B "$dir" -G Ninja "$@" && cmake --build "$dir" "${targets[@]}"; } >"$dir/build.log" 2>&1; then
    cat "$dir/build.log" >&2
    echo "The build failed (log: $dir/build.log)" >&2
    return 1
  fi
}
