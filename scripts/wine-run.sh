#!/usr/bin/env bash
# Runs one Windows program under the project's Wine prefix, without Wine's own noise.
# usage: wine-run.sh [win32|win64] PROGRAM.exe [args...]   (win32 by default)
# ctest uses it, with the width of its build, as the emulator of the Windows builds.
set -euo pipefail
here="$(dirname "${BASH_SOURCE[0]}")"
case "${1:-}" in
  win32|win64) export QUELMAR_WINE_ARCH="$1"; shift ;;
esac
source "$here/wine-env.sh"
[ -f "$WINEPREFIX/.quelmar-ready" ] || "$here/wine-prefix.sh"
exec "$WINELOADER" "$@"
