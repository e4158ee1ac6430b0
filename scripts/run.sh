#!/usr/bin/env bash
# Sets everything up and runs Quelmar under Wine: on your display when there is one;
# otherwise on Xvfb, where it saves a screenshot, prints its path and closes the program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" windows Quelmar >/dev/null
"$root/scripts/wine-prefix.sh"
exec "$root/scripts/isolated.sh" "$root/scripts/run-inside.sh"
