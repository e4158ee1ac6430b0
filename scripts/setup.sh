#!/usr/bin/env bash
# Installs everything the two builds and the Wine harness need. Idempotent: a second
# run checks and returns in a second or two.
#   apt packages (native libraries, mingw-w64 for i686 and x86_64, 32-bit Wine on i386
#   multiarch and 64-bit Wine, Xvfb, fonts)
#   PCRE2 (16-bit, JIT), minizip and GoogleTest for both mingw targets, built from Debian's
#   own source packages into a cache outside the source tree (mingw/ and mingw64/).
# A failing step prints its own output and what failed; nothing is thrown away on failure.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
cache="${QUELMAR_CACHE:-/var/cache/quelmar}"
log() { printf '[setup] %s\n' "$*" >&2; }

# Runs a command quietly and bounded (QUELMAR_STEP_SECONDS, 1800 by default: an apt source
# that stalls must not hold the run for ever); on failure prints its output and names the
# step.
quiet() {
  local what="$1"; shift
  local out rc=0 seconds="${QUELMAR_STEP_SECONDS:-1800}"
  out="$(mktemp)"
  timeout -k 30 "$seconds" "$@" >"$out" 2>&1 || rc=$?
  if [ "$rc" -ne 0 ]; then
    cat "$out" >&2
    rm -f "$out"
    case "$rc" in
      124|137) log "FAILED: $what did not end within $seconds s ($*)" ;;
      *) log "FAILED: $what (exit status $rc: $*)" ;;
    esac
    return 1
  fi
  rm -f "$out"
}

apt_packages=(
  build-essential cmake ninja-build pkg-config dpkg-dev ca-certificates
  zlib1g-dev libminizip-dev libpcre2-dev libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-tools libz-mingw-w64-dev
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine32:i386 wine64 fonts-wine
  xvfb xauth x11-utils imagemagick fonts-wqy-microhei xdotool
  iproute2 util-linux procps python3 openssl
  qemu-system-x86
)

missing_packages() {
  local p
  for p in "${apt_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

install_apt() {
  local missing
  missing=$(missing_packages)
  if [ -z "$missing" ] && [ -f /etc/apt/sources.list.d/quelmar-src.sources ]; then return; fi
  log "installing: $(echo $missing)"
  export DEBIAN_FRONTEND=noninteractive
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  # Source packages for the mingw builds of PCRE2, zlib's minizip and GoogleTest.
  if [ ! -f /etc/apt/sources.list.d/quelmar-src.sources ]; then
    cat > /etc/apt/sources.list.d/quelmar-src.sources <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  fi
  quiet "apt-get update" apt-get update -qq
  # shellcheck disable=SC2046
  quiet "installing packages" apt-get install -y -qq --no-install-recommends $(missing_packages)
}

# $1: the target's folder in the cache (mingw = i686, mingw64 = x86_64); $2: its toolchain.
fetch_source() {
  local pattern="$1" package="$2" src="$cache/src"
  mkdir -p "$src"
  ls -d "$src"/$pattern/ >/dev/null 2>&1 && return
  (cd "$src" && quiet "fetching the $package source package" apt-get source -qq "$package")
}

build_pcre2() {
  local target="$1" toolchain="$2" prefix="$cache/$1/pcre2"
  [ -f "$prefix/.done" ] && return
  log "building PCRE2 (16-bit, JIT) for $target"
  fetch_source 'pcre2-*' pcre2
  local dir; dir=$(ls -d "$cache"/src/pcre2-*/ | head -1)
  rm -rf "$cache/build/$target/pcre2"
  quiet "configuring PCRE2 for $target" cmake -S "$dir" -B "$cache/build/$target/pcre2" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DPCRE2_BUILD_PCRE2_8=OFF \
    -DPCRE2_BUILD_PCRE2_16=ON -DPCRE2_SUPPORT_JIT=ON -DPCRE2_BUILD_PCRE2GREP=OFF \
    -DPCRE2_BUILD_TESTS=OFF
  quiet "building PCRE2 for $target" cmake --build "$cache/build/$target/pcre2"
  quiet "installing PCRE2 for $target" cmake --install "$cache/build/$target/pcre2"
  touch "$prefix/.done"
}

build_minizip() {
  local target="$1" toolchain="$2" prefix="$cache/$1/minizip"
  [ -f "$prefix/.done" ] && return
  log "building minizip for $target"
  fetch_source 'zlib-*' zlib
  local dir; dir=$(ls -d "$cache"/src/zlib-*/ | head -1)
  rm -rf "$cache/build/$target/minizip"
  quiet "configuring minizip for $target" cmake -S "$root/cmake/minizip" -B "$cache/build/$target/minizip" \
    -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DMINIZIP_SOURCE_DIR="${dir}contrib/minizip"
  quiet "building minizip for $target" cmake --build "$cache/build/$target/minizip"
  quiet "installing minizip for $target" cmake --install "$cache/build/$target/minizip"
  touch "$prefix/.done"
}

build_gtest() {
  local target="$1" toolchain="$2" prefix="$cache/$1/googletest"
  [ -f "$prefix/.done" ] && return
  log "building GoogleTest for $target"
  rm -rf "$cache/build/$target/googletest"
  quiet "configuring GoogleTest for $target" cmake -S /usr/src/googletest -B "$cache/build/$target/googletest" \
    -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=ON
  quiet "building GoogleTest for $target" cmake --build "$cache/build/$target/googletest"
  quiet "installing GoogleTest for $target" cmake --install "$cache/build/$target/googletest"
  touch "$prefix/.done"
}

build_dependencies() {
  build_pcre2 "$@"
  build_minizip "$@"
  build_gtest "$@"
}

install_apt
mkdir -p "$cache"
build_dependencies mingw "$root/cmake/toolchain-mingw-i686.cmake"
build_dependencies mingw64 "$root/cmake/toolchain-mingw-x86_64.cmake"
# The emulated computer that runs the 32-bit product where this machine cannot: the test
# command makes it (it needs it, the run command does not), and so does
# QUELMAR_EMULATE_32BIT=1 here.
# (The test command makes it itself, beside its native half: QUELMAR_SETUP_NO_IMAGE=1.)
if [ "${QUELMAR_EMULATE_32BIT:-0}" = 1 ] && [ "${QUELMAR_SETUP_NO_IMAGE:-0}" != 1 ]; then
  "$here/guest-image.sh"
fi
log "ready (dependency cache: $cache)"
