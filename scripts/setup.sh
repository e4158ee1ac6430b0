#!/usr/bin/env bash
# Installs everything the two builds and the Wine harness need. Idempotent: a second
# run checks and returns in a second or two.
#   apt packages (native libraries, mingw-w64, Wine on i386 multiarch, Xvfb, fonts)
#   PCRE2 (16-bit, JIT), minizip and GoogleTest for mingw, built from Debian's own
#   source packages into a cache outside the source tree.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
cache="${QUELMAR_CACHE:-/var/cache/quelmar}"
log() { printf '[setup] %s\n' "$*" >&2; }

apt_packages=(
  build-essential cmake ninja-build pkg-config dpkg-dev ca-certificates
  zlib1g-dev libminizip-dev libpcre2-dev libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-tools libz-mingw-w64-dev
  wine wine32:i386 fonts-wine
  xvfb xauth x11-utils imagemagick fonts-wqy-microhei
  iproute2 util-linux python3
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
  apt-get update -qq
  # shellcheck disable=SC2046
  apt-get install -y -qq --no-install-recommends $(missing_packages) >/dev/null
}

mingw_toolchain="$root/cmake/toolchain-mingw-i686.cmake"

build_pcre2() {
  local prefix="$cache/mingw/pcre2"
  [ -f "$prefix/.done" ] && return
  log "building PCRE2 (16-bit, JIT) for mingw"
  local src="$cache/src"; mkdir -p "$src"
  (cd "$src" && [ -d pcre2-* ] 2>/dev/null || (cd "$src" && apt-get source -qq pcre2 >/dev/null 2>&1))
  local dir; dir=$(ls -d "$src"/pcre2-*/ | head -1)
  rm -rf "$cache/build/pcre2"
  cmake -S "$dir" -B "$cache/build/pcre2" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$mingw_toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DPCRE2_BUILD_PCRE2_8=OFF \
    -DPCRE2_BUILD_PCRE2_16=ON -DPCRE2_SUPPORT_JIT=ON -DPCRE2_BUILD_PCRE2GREP=OFF \
    -DPCRE2_BUILD_TESTS=OFF >/dev/null
  cmake --build "$cache/build/pcre2" >/dev/null
  cmake --install "$cache/build/pcre2" >/dev/null
  touch "$prefix/.done"
}

build_minizip() {
  local prefix="$cache/mingw/minizip"
  [ -f "$prefix/.done" ] && return
  log "building minizip for mingw"
  local src="$cache/src"; mkdir -p "$src"
  ls -d "$src"/zlib-*/ >/dev/null 2>&1 || (cd "$src" && apt-get source -qq zlib >/dev/null 2>&1)
  local dir; dir=$(ls -d "$src"/zlib-*/ | head -1)
  rm -rf "$cache/build/minizip"
  cmake -S "$root/cmake/minizip" -B "$cache/build/minizip" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$mingw_toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DMINIZIP_SOURCE_DIR="${dir}contrib/minizip" >/dev/null
  cmake --build "$cache/build/minizip" >/dev/null
  cmake --install "$cache/build/minizip" >/dev/null
  touch "$prefix/.done"
}

build_gtest() {
  local prefix="$cache/mingw/googletest"
  [ -f "$prefix/.done" ] && return
  log "building GoogleTest for mingw"
  rm -rf "$cache/build/googletest"
  cmake -S /usr/src/googletest -B "$cache/build/googletest" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$mingw_toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=ON >/dev/null
  cmake --build "$cache/build/googletest" >/dev/null
  cmake --install "$cache/build/googletest" >/dev/null
  touch "$prefix/.done"
}

install_apt
mkdir -p "$cache"
build_pcre2
build_minizip
build_gtest
log "ready (dependency cache: $cache)"
