#!/usr/bin/env bash
# Sets everything up and runs Quelmar under Wine as a new user meets it: the demo update
# server serves the client package, the start window downloads, verifies and installs it,
# and "进  入  游  戏" opens the main window with the client inside. On your display when
# there is one; otherwise on Xvfb, where it walks that flow by itself, saves screenshots
# and prints their paths.
# The 32-bit program is the product; on a machine that cannot run 32-bit programs the
# same sources built for x86_64 run under 64-bit Wine instead, and it says so.
# The program runs in a Wine prefix of its own (build/<tree>/run-prefix), apart from the
# tests'; delete that folder to meet the first start again.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/wine-env.sh"
"$root/scripts/setup.sh"
# QUELMAR_EMULATE_32BIT=1: the 32-bit product in the emulated computer, screenshots and all.
[ "${QUELMAR_EMULATE_32BIT:-0}" = 1 ] && exec "$root/scripts/emulate-32bit.sh" run
if quelmar_can_run_32bit; then
  arch=win32 tree=windows
  echo "[run] running the 32-bit Quelmar.exe under 32-bit Wine"
else
  arch=win64 tree=windows64
  echo "[run] this machine cannot run 32-bit programs: running the 64-bit build of Quelmar.exe under wine64"
fi
build_log="$(mktemp)"
if ! "$root/scripts/build.sh" "$tree" Quelmar demo_packages >"$build_log" 2>&1; then
  tail -60 "$build_log" >&2
  echo "[run] FAILED: building Quelmar.exe and the demo packages in build/$tree" >&2
  exit 1
fi
rm -f "$build_log"
export QUELMAR_WINEPREFIX="$root/build/$tree/run-prefix"
"$root/scripts/wine-prefix.sh" "$arch"
exec "$root/scripts/isolated.sh" "$root/scripts/run-inside.sh" "$arch"
