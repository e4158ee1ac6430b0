#!/usr/bin/env bash
# The Wine side of run.sh, inside the private network namespace.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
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
wine wineboot </dev/null >/dev/null 2>&1
exe="$root/build/windows/bin/Quelmar.exe"
if [ "$headless" = 0 ]; then
  wine "$exe" </dev/null
  exit 0
fi
wine "$exe" </dev/null >/dev/null 2>&1 &
shots="$root/build/screenshots"
mkdir -p "$shots"
sleep "${QUELMAR_SCREENSHOT_DELAY:-6}"
import -window root "$shots/quelmar.png"
echo "Quelmar ran on a virtual display; screenshot: $shots/quelmar.png"
