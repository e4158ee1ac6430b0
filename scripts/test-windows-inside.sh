#!/usr/bin/env bash
# The Wine side of test.sh, inside the private network namespace: one persistent
# wineserver for the whole run (booted with its output detached, or the services it
# starts would inherit ctest's pipe and ctest would wait forever), then ctest.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/wine-env.sh"
source "$root/scripts/xvfb.sh"
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  unset DISPLAY
  quelmar_start_xvfb || exit 1
fi
trap 'wineserver -k 2>/dev/null || true; quelmar_stop_xvfb' EXIT
wineserver -k 2>/dev/null || true
wineserver -p
wine wineboot </dev/null >/dev/null 2>&1
ctest --test-dir "$root/build/windows" -j "$(nproc)" --output-on-failure --timeout 900
