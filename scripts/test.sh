#!/usr/bin/env bash
# Sets everything up and runs every test: natively under ASan/UBSan, then the Windows
# programs under Wine (in a private network namespace, on Xvfb when no display is set).
# Both Windows trees are built; the 32-bit one is tested where the machine executes i386
# programs, the 64-bit one everywhere. Exits non-zero on any failure, naming the step.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/wine-env.sh"
start=$(date +%s)
failed=()
# Every run is strict: a skip outside tests/allowed_skips.txt fails, and so does a 32-bit
# tree tested neither directly nor emulated (unless QUELMAR_NO_32BIT=1 asks for that).
# QUELMAR_LENIENT=1 relaxes both for a run by hand, and the last line says so.
strict=1
[ "${QUELMAR_LENIENT:-0}" = 1 ] && strict=0
# What narrows the tests that run is for runs by hand: a strict run refuses it.
narrowing=()
for v in QUELMAR_EMULATED_CTEST QUELMAR_EMULATED_FILTER QUELMAR_CTEST_ARGS GTEST_FILTER $(compgen -v QUELMAR_FILTER_); do
  [ -n "${!v:-}" ] && narrowing+=("$v=${!v}")
done
if [ "$strict" = 1 ] && [ "${#narrowing[@]}" -gt 0 ]; then
  printf 'REFUSED: these settings narrow what the test command runs: %s\n' "${narrowing[*]}"
  echo "FAILED: a strict run tests everything; unset them, or set QUELMAR_LENIENT=1 for a run by hand"
  exit 2
fi
# Reports of an earlier run never count as this one's.
rm -f "$root"/build/{native,windows,windows64}/test-report.xml
steps=()
step_name=""
step_start=$start
step_done() {
  local now; now=$(date +%s)
  [ -n "$step_name" ] && steps+=("$(printf '%5d s  %s' $((now - step_start)) "$step_name")")
  step_name="" step_start=$now
}
step() { step_done; step_name="$*"; printf '\n==== %s\n' "$*"; }
halves=()
half_start=$start
half_done() { local now; now=$(date +%s); step_done; halves+=("$1: $((now - half_start)) s"); half_start=$now; }

step "setup"
QUELMAR_SETUP_NO_IMAGE=1 "$root/scripts/setup.sh" || { echo "FAILED: setup (see above)"; exit 1; }
emulate=0
image_pid=""
image_log="$root/build/guest-image.log"
if quelmar_needs_guest; then
  # The emulated computer that runs the 32-bit product here: made once, then cached. Made
  # beside the native half (most of it is fetching and unpacking), waited for before its step.
  step "setup: the emulated computer for the 32-bit tests (scripts/guest-image.sh, in the background; log $image_log)"
  mkdir -p "$root/build"
  "$root/scripts/guest-image.sh" </dev/null >"$image_log" 2>&1 &
  image_pid=$!
  # It ends with the run however the run ends (a background job would not see Ctrl-C).
  end_image() { [ -n "$image_pid" ] && kill -TERM "$image_pid" 2>/dev/null; image_pid=""; }
  trap end_image EXIT
  trap 'end_image; exit 130' INT
  trap 'end_image; exit 143' TERM
  trap 'end_image; exit 129' HUP
fi
half_done "setup"

# The test command's own scripts: removing a half-made image never crosses a mount, and an
# interrupt ends the emulated computer with the step.
step "script tests (tests/scripts)"
for t in "$root"/tests/scripts/*_test.sh "$root"/tests/scripts/*_test.py; do
  case "$t" in
    *.sh) timeout -k 10 600 bash "$t" ;;
    *.py) timeout -k 10 600 python3 "$t" ;;
  esac || failed+=("script test $(basename "$t")")
done

if quelmar_can_run_32bit; then
  wine_builds=(win32 win64)
  why="this machine runs 32-bit programs"
else
  wine_builds=(win64)
  if [ "${QUELMAR_NO_32BIT:-0}" = 1 ]; then
    why="QUELMAR_NO_32BIT=1 is set"
  elif [ "${QUELMAR_EMULATE_32BIT:-0}" = 1 ]; then
    why="QUELMAR_EMULATE_32BIT=1 is set: the 32-bit tree in an emulated computer"
  else
    why="this machine cannot run 32-bit programs ($(/usr/lib/wine/wine --version 2>&1 | head -1)): the 32-bit tree in an emulated computer"
  fi
fi

step "layout (every include points down)"
"$root/scripts/check-layout.sh" || failed+=("layout")

step "build native"
"$root/scripts/build.sh" native || { echo "FAILED: build native"; exit 1; }
step "native tests"
rm -f "$root/build/native/test-report.xml"
ctest --test-dir "$root/build/native" -j "$(nproc)" --output-on-failure --timeout 600 --no-tests=error \
  --output-junit "$root/build/native/test-report.xml" --test-output-size-passed 4000000 ||
  failed+=("native tests")
step "fuzzing"
bash "$root/scripts/fuzz.sh" || failed+=("fuzzing")
half_done "native half (build, tests, fuzzing)"

# Both trees build wherever the toolchains exist: the 64-bit one keeps the code 64-bit
# clean even where only the 32-bit one is tested.
step "build windows (i686)"
"$root/scripts/build.sh" windows || { echo "FAILED: build windows"; exit 1; }
step "build windows64 (x86_64)"
"$root/scripts/build.sh" windows64 || { echo "FAILED: build windows64"; exit 1; }
# What the shipped programs need from Windows, read from their import tables: Wine carries
# DLLs that Windows lacks, so no run under Wine shows a missing one.
for tree in windows windows64; do
  step "imports of the shipped programs ($tree): only what Windows 7 and later have"
  "$root/scripts/check-imports.sh" "$tree" || failed+=("imports of the shipped programs ($tree)")
done

# The run command as a newcomer meets it, walked once on Xvfb (the builds are warm by now):
# it fails naming what it waited for when the client is not fetched or the main window
# with the client does not come.
step "run command's walk (scripts/run.sh, headless)"
env -u DISPLAY "$root/scripts/run.sh" || failed+=("run command's walk (scripts/run.sh)")

tested=()
reports=("native=$root/build/native/test-report.xml")
for arch in "${wine_builds[@]}"; do
  case "$arch" in win32) name="windows (32-bit, wine32)" ;; win64) name="windows64 (64-bit, wine64)" ;; esac
  step "windows tests: $name"
  if ! "$root/scripts/wine-prefix.sh" "$arch"; then
    failed+=("wine prefix $arch")
    continue
  fi
  "$root/scripts/isolated.sh" "$root/scripts/test-windows-inside.sh" "$arch" || failed+=("windows tests $name")
  case "$arch" in win32) report="$root/build/windows/test-report.xml"; reports+=("windows=$report") ;;
                  win64) report="$root/build/windows64/test-report.xml"; reports+=("windows64=$report") ;; esac
  # A report that cannot be read counts as not tested.
  if counts="$(python3 "$root/scripts/report_counts.py" "$report")"; then
    tested+=("$name: $counts")
  else
    echo "the report of $name: $counts"
  fi
done
# Where the machine cannot run the 32-bit product, an emulated computer runs its tests.
if [ -n "$image_pid" ]; then
  step "the emulated computer's disk (scripts/guest-image.sh, made in the background)"
  if wait "$image_pid"; then
    emulate=1
  else
    failed+=("the emulated computer's disk (scripts/guest-image.sh; its log: $image_log)")
  fi
  image_pid=""
  trap - INT TERM HUP EXIT
  cat "$image_log"
fi
if [ "$emulate" = 1 ]; then
  step "windows tests: windows (32-bit, emulated)"
  emulated_start=$(date +%s)
  bash "$root/scripts/emulate-32bit.sh" test || failed+=("windows tests windows (32-bit, emulated)")
  emulated_time="32-bit tests emulated: $(( $(date +%s) - emulated_start )) s"
  # A report that cannot be read counts as not tested.
  if counts="$(python3 "$root/scripts/report_counts.py" "$root/build/windows/test-report.xml")"; then
    tested+=("windows (32-bit, emulated: $counts)")
  else
    echo "the emulated run's report: $counts"
  fi
  reports+=("windows=$root/build/windows/test-report.xml")
fi
half_done "windows half (builds, prefixes, tests)"
[ -n "${emulated_time:-}" ] && halves+=("  of which the $emulated_time")
# The product is the 32-bit tree: a run that tested it neither directly nor emulated fails,
# unless QUELMAR_NO_32BIT=1 asked for that (or the run is lenient).
if ! printf '%s\n' "${tested[@]}" | grep -q '^windows (32-bit'; then
  if [ "${QUELMAR_NO_32BIT:-0}" = 1 ]; then
    echo "NOTE: the 32-bit tree (the product) was built and its imports checked; its tests did not run (QUELMAR_NO_32BIT=1)"
  else
    echo "the 32-bit tree (the product) was built, but its tests did not run, neither directly nor emulated"
    [ "$strict" = 1 ] && failed+=("the 32-bit tree untested (QUELMAR_NO_32BIT=1 allows it explicitly)")
  fi
fi

printf '\n==== done in %ss\n' "$(( $(date +%s) - start ))"
printf '  %s\n' "${halves[@]}"
echo "  each step:"
printf '  %s\n' "${steps[@]}"
# Every skip by name and reason; a skip that is not on the allowed list fails a strict run.
strict_skips=()
[ "$strict" = 1 ] && strict_skips=(--strict)
python3 "$root/scripts/skipped_tests.py" "${strict_skips[@]}" "$root/tests/allowed_skips.txt" "${reports[@]}" ||
  failed+=("skipped tests (only those in tests/allowed_skips.txt are allowed)")
tested_line="none"
if [ "${#tested[@]}" -gt 0 ]; then tested_line="$(printf '%s; ' "${tested[@]}")"; tested_line="${tested_line%; }"; fi
echo "windows builds tested: $tested_line — $why"
lenient_note=""
[ "$strict" = 0 ] && lenient_note=" (LENIENT run, QUELMAR_LENIENT=1: skips outside the allowed list and an untested 32-bit tree were not counted as failures)"
if [ "${#failed[@]}" -gt 0 ]; then
  # The failed cases again at the end, where a long log's tail shows them.
  echo "failed tests:"
  python3 "$root/scripts/failed_tests.py" "${reports[@]}"
  printf 'FAILED: %s\n' "${failed[@]}"
  echo "the test command failed$lenient_note"
  exit 1
fi
echo "all tests passed$lenient_note"
