#!/usr/bin/env bash
# The Wine side of run.sh, inside the private network namespace.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export QUELMAR_WINE_ARCH="${1:-win32}"
source "$root/scripts/wine-env.sh"
source "$root/scripts/xvfb.sh"
headless=0
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  unset DISPLAY
  headless=1
  quelmar_start_xvfb
fi
trap 'wineserver -k 2>/dev/null || true; quelmar_stop_xvfb' EXIT
wineserver -k 2>/dev/null || true
wineserver -p
boot_log="$quelmar_build_dir/wineboot.log"
if ! quelmar_wine wineboot </dev/null >"$boot_log" 2>&1; then
  cat "$boot_log" >&2
  echo "[run] FAILED: wineboot of the $QUELMAR_WINE_ARCH prefix" >&2
  exit 1
fi
exe="$quelmar_build_dir/bin/Quelmar.exe"
if [ "$headless" = 0 ]; then
  quelmar_wine "$exe" </dev/null
  exit 0
fi
quelmar_wine "$exe" </dev/null >"$quelmar_build_dir/quelmar-run.log" 2>&1 &
shots="$root/build/screenshots"
mkdir -p "$shots"
sleep "${QUELMAR_SCREENSHOT_DELAY:-6}"
import -window root "$shots/quelmar.png"
echo "Quelmar ran on a virtual display; screenshot: $shots/quelmar.png"
