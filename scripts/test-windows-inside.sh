#!/usr/bin/env bash
# The Wine side of test.sh for one build, inside the private network namespace.
# usage: test-windows-inside.sh win32|win64
# One persistent wineserver for the whole run (booted with its output kept out of ctest's
# pipe, or the services it starts would inherit the pipe and ctest would wait forever),
# then ctest on that build's tree.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export QUELMAR_WINE_ARCH="${1:-win32}"
source "$root/scripts/wine-env.sh" || exit 1
source "$root/scripts/xvfb.sh"
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  unset DISPLAY
  quelmar_start_xvfb || exit 1
fi
trap 'wineserver -k 2>/dev/null || true; quelmar_stop_xvfb' EXIT
wineserver -k 2>/dev/null || true
wineserver -p
boot_log="$quelmar_build_dir/wineboot.log"
if ! quelmar_wine wineboot </dev/null >"$boot_log" 2>&1; then
  cat "$boot_log" >&2
  echo "[wine] FAILED: wineboot of the $QUELMAR_WINE_ARCH prefix" >&2
  exit 1
fi
ctest --test-dir "$quelmar_build_dir" -j "$(nproc)" --output-on-failure --timeout 900
