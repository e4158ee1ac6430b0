#!/usr/bin/env bash
# Sets everything up and runs every test of both builds: natively under ASan/UBSan, and
# the Windows programs under Wine (in a private network namespace, on Xvfb when no
# display is set). Exits non-zero on any failure.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
start=$(date +%s)
failed=()
step() { printf '\n==== %s\n' "$*"; }

step "setup"
"$root/scripts/setup.sh" || exit 1

step "build native"
"$root/scripts/build.sh" native || exit 1
step "build windows"
"$root/scripts/build.sh" windows || exit 1

step "native tests"
ctest --test-dir "$root/build/native" -j "$(nproc)" --output-on-failure --timeout 600 ||
  failed+=("native tests")

if [ -x "$root/scripts/fuzz.sh" ]; then
  step "fuzzing"
  "$root/scripts/fuzz.sh" || failed+=("fuzzing")
fi

step "windows tests (Wine)"
"$root/scripts/wine-prefix.sh" || exit 1
"$root/scripts/isolated.sh" "$root/scripts/test-windows-inside.sh" || failed+=("windows tests")

printf '\n==== done in %ss\n' "$(( $(date +%s) - start ))"
if [ "${#failed[@]}" -gt 0 ]; then
  printf 'FAILED: %s\n' "${failed[@]}"
  exit 1
fi
echo "all tests passed"
