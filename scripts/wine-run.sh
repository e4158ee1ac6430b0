#!/usr/bin/env bash
# Runs one Windows program under the project's Wine prefix, without Wine's own noise.
# ctest uses it as the emulator of the Windows build.
set -euo pipefail
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/wine-env.sh"
[ -f "$WINEPREFIX/.quelmar-ready" ] || "$here/wine-prefix.sh"
exec wine "$@"
