#!/usr/bin/env bash
# Sets everything up and runs Quelmar under Wine: on your display when there is one;
# otherwise on Xvfb, where it saves a screenshot, prints its path and closes the program.
# The 32-bit program is the product; on a machine that cannot run 32-bit programs the
# same sources built for x86_64 run under 64-bit Wine instead, and it says so.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/wine-env.sh"
"$root/scripts/setup.sh"
if quelmar_can_run_32bit; then
  arch=win32 tree=windows
  echo "[run] running the 32-bit Quelmar.exe under 32-bit Wine"
else
  arch=win64 tree=windows64
  echo "[run] this machine cannot run 32-bit programs: running the 64-bit build of Quelmar.exe under wine64"
fi
"$root/scripts/build.sh" "$tree" Quelmar >/dev/null
"$root/scripts/wine-prefix.sh" "$arch"
exec "$root/scripts/isolated.sh" "$root/scripts/run-inside.sh" "$arch"
