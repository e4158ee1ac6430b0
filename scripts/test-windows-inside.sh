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
# The desktop process: Wine starts it from the first program that makes a window, and it
# then holds that program's output open, so ctest would wait for it until the run ends.
# Started here with its output in a log it belongs to no test, and the first window of a
# test does not wait for it (nor for the font cache it builds).
# It starts within a second here, yet once in a CI run it did not come up within 30 s and
# left no output: a second try starts the prefix's wineserver afresh first.
start_desktop() {
  quelmar_wine explorer.exe /desktop </dev/null >>"$quelmar_build_dir/desktop.log" 2>&1 &
  for _ in $(seq 600); do
    pgrep -f 'explorer.exe /desktop' >/dev/null && return 0
    sleep 0.1
  done
  return 1
}
: >"$quelmar_build_dir/desktop.log"
if ! start_desktop; then
  echo "[wine] the desktop process of the $QUELMAR_WINE_ARCH prefix did not start within 60 s; Wine's processes:" >&2
  pgrep -fa 'wine|\.exe' >&2 || true
  cat "$quelmar_build_dir/desktop.log" >&2
  echo "[wine] trying once more with a fresh wineserver" >&2
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  wineserver -p
  if ! quelmar_wine wineboot </dev/null >>"$boot_log" 2>&1 || ! start_desktop; then
    cat "$boot_log" "$quelmar_build_dir/desktop.log" >&2
    echo "[wine] FAILED: the desktop process of the $QUELMAR_WINE_ARCH prefix did not start" >&2
    exit 1
  fi
fi
# QUELMAR_CTEST_ARGS narrows a run by hand (for example "-R app_tests"); the test command sets none.
# The report keeps every test's whole output, for the list of skipped tests at the end.
# QUELMAR_TEST_REPORT puts the report elsewhere (the emulated run: a name of its own run).
# Each program bounds itself (windows-test.sh); ctest's --timeout is only a backstop above it.
report="${QUELMAR_TEST_REPORT:-$quelmar_build_dir/test-report.xml}"
rm -f "$report"
ctest --test-dir "$quelmar_build_dir" -j "$(nproc)" --output-on-failure --timeout $(( 900 * ${QUELMAR_WAIT_SCALE:-1} )) --no-tests=error \
  --output-junit "$report" --test-output-size-passed 4000000 ${QUELMAR_CTEST_ARGS:-}
