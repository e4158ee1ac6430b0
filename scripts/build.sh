#!/usr/bin/env bash
# Configures and builds one tree: native (build/native), windows (build/windows, i686, the
# product) or windows64 (build/windows64, x86_64, for testing where 32-bit Wine cannot run).
# usage: build.sh native|windows|windows64 [ninja targets...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
kind="$1"; shift
case "$kind" in
  native)  extra=() ;;
  windows) extra=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-i686.cmake") ;;
  windows64) extra=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-x86_64.cmake") ;;
  *) echo "usage: build.sh native|windows|windows64 [targets]" >&2; exit 2 ;;
esac
dir="$root/build/$kind"
if [ ! -f "$dir/build.ninja" ]; then
  log="$(mktemp)"
  if ! cmake -S "$root" -B "$dir" -G Ninja "${extra[@]}" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "[build] FAILED: configuring the $kind tree" >&2
    exit 1
  fi
  rm -f "$log"
fi
jobs="${QUELMAR_JOBS:-$(nproc)}"
if [ "$#" -gt 0 ]; then
  cmake --build "$dir" -j "$jobs" --target "$@"
else
  cmake --build "$dir" -j "$jobs"
fi
