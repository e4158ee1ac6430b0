#!/usr/bin/env bash
# Runs the 32-bit product where this machine's processor cannot run 32-bit code: in the
# emulated x86-64 computer of guest-image.sh, with this worktree shared into it at its own
# path (the i686 tree's ctest lists name those paths), 32-bit Wine, Xvfb and only loopback.
# usage: emulate-32bit.sh test   the i686 tree's Windows tests of the emulated set (below),
#                                each through windows-test.sh as on the direct path; the
#                                JUnit report lands in build/windows/test-report.xml
#        emulate-32bit.sh run    run.sh's walk of the real Quelmar.exe (run-inside.sh);
#                                the screenshots land in build/screenshots
# The i686 tree must be built (test.sh builds it; "run" builds what it needs).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/guest.sh"
what="${1:-}"
case "$what" in
  test|run) ;;
  *) echo "usage: emulate-32bit.sh test|run" >&2; exit 2 ;;
esac
tree="$root/build/windows"
say() { printf '[emulate-32bit] %s\n' "$*" >&2; }

# Every instruction of the guest is emulated, so its set is chosen by measuring (README,
# "The 32-bit product on a machine that cannot run it"): every program, the quick ones
# whole, and in the two long ones (all their cases take 15 minutes and more there) the cases
# that show what only a 32-bit program can get wrong. QUELMAR_EMULATED_CTEST (a ctest
# regular expression) and QUELMAR_EMULATED_FILTER (one GoogleTest filter for every program)
# replace them for a run by hand.
ctest_set="${QUELMAR_EMULATED_CTEST:-.}"
engine_set='HighAddress.*:ProcessMemoryTest.*:ProcessMemoryRuns.*:FavouriteApplication.*:FeatureApplicationTest.*'
engine_set+=":CliProcessIds.*:CliFind.*:CliCatalogue.*:KeptRestoreTest.*:KeptFavouritesTest.*:KeepCli.*"
engine_set+=":DoubleMatch.*:FirstSearch.*:Narrow.*:HitList.*:HitHistory.*:HitFile.*:HitValues.*:ReadHitValues.*"
engine_set+=":WriteAtHits.*:LockedHits.*:ScanCli.*:CustomSearchTest.*"
app_set='*ProgramStartWiring.*:DocumentsOutsideGbk.*:StartWindowTest.*:MainWindowTest.DoubleClickAppliesToTheClientRefusesASecondApplyAndRestores'
app_set+=':KeptFavouritesTest.*:UndoEveryKindTest.*:FavouriteHotkeysTest.AHotkeyTogglesItsFavouriteFromTheClientsWindowAndOutlivesTheWindow'
app_set+=':CustomSearchWindowTest.TheGoldIsNarrowedToOnePlaceModifiedThereAloneAndRestored'
if [ -n "${QUELMAR_EMULATED_FILTER:-}" ]; then
  filters="export GTEST_FILTER='$QUELMAR_EMULATED_FILTER'"
else
  filters="export QUELMAR_FILTER_engine_tests='$engine_set' QUELMAR_FILTER_app_tests='$app_set'"
fi

"$root/scripts/guest-image.sh"
mkdir -p "$tree/guest"
job="$tree/guest/$what-job.sh"
status="$tree/guest/$what-status"
console="$tree/guest/$what-console.log"
# The start of each job: Wine maps a program's sections with single reads, which the 9p
# share cuts short (the code then reads as zeros), so the programs run from a copy on the
# guest's own disk, mounted over the tree's bin folder at the same path.
local_bin="cp -a '$tree/bin' /var/tmp/quelmar-bin && mount --bind /var/tmp/quelmar-bin '$tree/bin'"
start=$(date +%s)
case "$what" in
  test)
    if [ ! -f "$tree/CTestTestfile.cmake" ]; then
      say "FAILED: the i686 tree is not built ($tree)"
      exit 1
    fi
    rm -f "$tree/test-report.xml" "$tree"/guest/report-*.xml
    # The guest writes its report under a name of this run, taken over when the guest is
    # done: a guest of another run can never leave a report that is read as this one's.
    guest_report="$tree/guest/report-$(quelmar_guest_new_token).xml"
    # test-windows-inside.sh: one wineserver, the desktop process, then ctest with its JUnit
    # report, each program through windows-test.sh; here with the image's ready prefix.
    cat > "$job" <<JOB
$local_bin || exit 1
export QUELMAR_WINEPREFIX='$quelmar_guest_prefix'
export QUELMAR_WAIT_SCALE='${QUELMAR_WAIT_SCALE:-8}'
$filters
export QUELMAR_CTEST_ARGS='-R $ctest_set'
export QUELMAR_TEST_REPORT='$guest_report'
exec bash '$root/scripts/test-windows-inside.sh' win32
JOB
    say "the i686 tree's tests in the emulated computer: programs $ctest_set; $filters"
    seconds="${QUELMAR_GUEST_TIMEOUT:-1500}"
    ;;
  run)
    build_log="$(mktemp)"
    if ! "$root/scripts/build.sh" windows Quelmar demo_packages >"$build_log" 2>&1; then
      tail -60 "$build_log" >&2
      say "FAILED: building Quelmar.exe and the demo packages in build/windows"
      exit 1
    fi
    rm -f "$build_log"
    # The image's prefix holds no program data, and the guest's disk is a snapshot, so each
    # run is a first start. The emulated program is slower: a longer wait for the main window.
    cat > "$job" <<JOB
$local_bin || exit 1
export QUELMAR_WINEPREFIX='$quelmar_guest_prefix'
export QUELMAR_SCREENSHOT_DELAY='${QUELMAR_SCREENSHOT_DELAY:-90}'
exec bash '$root/scripts/run-inside.sh' win32
JOB
    say "running the 32-bit Quelmar.exe in the emulated computer (32-bit Wine on Xvfb)"
    seconds="${QUELMAR_GUEST_TIMEOUT:-1200}"
    ;;
esac
rc=0
quelmar_guest_boot "$root" "$job" "$status" "$seconds" "$console" || rc=$?
# The report of every program that ended is kept, also when one of them or the guest failed.
if [ "$what" = test ] && [ -f "$guest_report" ]; then mv "$guest_report" "$tree/test-report.xml"; fi
say "the emulated $what took $(( $(date +%s) - start )) s"
exit "$rc"
