#!/usr/bin/env bash
# ctest's command for one Windows GoogleTest program: runs it under the project's Wine and
# decides. Under Wine a program can crash after GoogleTest's summary (a static destructor,
# a detached thread's std::terminate, abort) and still have printed "[  PASSED  ]", and a
# program whose tests were all left out of its build passes "[  PASSED  ] 0 tests.", so the
# program passes only when all of these hold:
#   it exits with status 0 within its time; it printed GoogleTest's "[  PASSED  ] N tests." line with N at
#   least 1; the passed and the skipped cases together are as many as the program lists
#   (--gtest_list_tests with the same arguments, less the disabled ones); it printed no
#   "[  FAILED  ]"; and nothing printed one of Wine's crash reports ("wine: Unhandled …",
#   "starting debugger") or the C++ runtime's "terminate called".
# Whether each skip is allowed is the test command's matter (tests/allowed_skips.txt).
# usage: windows-test.sh win32|win64 PROGRAM.exe [args...]
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
log="$(mktemp)"
list="$(mktemp)"
trap 'rm -f "$log" "$list"' EXIT

# QUELMAR_FILTER_<program> (for example QUELMAR_FILTER_engine_tests) narrows one program
# to a GoogleTest filter, for a run that cannot afford all of its cases (emulated); the
# listing below counts under the same filter.
program="$(basename "${2:-}" .exe)"
filter_var="QUELMAR_FILTER_${program//[^A-Za-z0-9_]/_}"
[ -n "${!filter_var:-}" ] && export GTEST_FILTER="${!filter_var}"
# A program gets 600 s, times QUELMAR_WAIT_SCALE where programs run slower (emulated).
seconds=$(( 600 * ${QUELMAR_WAIT_SCALE:-1} ))
timeout -k 20 "$seconds" "$here/wine-run.sh" "$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}

why=()
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  why+=("the program did not end within $seconds s (the last case it started: $(grep -E '^\[ RUN' "$log" | tail -1))")
elif [ "$status" -ne 0 ]; then
  why+=("exit status $status")
fi
passed="$(sed -nE 's/^\[  PASSED  \] ([0-9]+) tests?\..*/\1/p' "$log" | tail -1)"
skipped="$(sed -nE 's/^\[  SKIPPED \] ([0-9]+) tests?,.*/\1/p' "$log" | tail -1)"
if [ -z "$passed" ]; then
  why+=("no \"[  PASSED  ]\" summary line")
elif [ "$passed" -lt 1 ]; then
  why+=("no test passed (\"[  PASSED  ] $passed tests.\")")
fi
grep -q '\[  FAILED  \]' "$log" && why+=("\"[  FAILED  ]\" in the output")
crash="$(grep -E -m1 'wine: Unhandled|starting debugger|terminate called' "$log")" &&
  why+=("a crash report: $crash")
# The cases the program holds: "  Name" lines under "Suite." lines; a disabled case (or
# suite) is listed but never run.
if "$here/wine-run.sh" "$@" --gtest_list_tests >"$list" 2>/dev/null; then
  listed="$(awk '/^[^ ]/ { suite = $1 } /^  [^ ]/ { if (suite !~ /^DISABLED_/ && $1 !~ /^DISABLED_/) n++ }
                 END { print n + 0 }' "$list")"
  ran=$(( ${passed:-0} + ${skipped:-0} ))
  [ "$listed" -ge 1 ] || why+=("the program lists no test")
  [ "$ran" -eq "$listed" ] ||
    why+=("$ran cases passed or skipped (${passed:-0} passed, ${skipped:-0} skipped) of the $listed the program lists")
else
  why+=("listing the program's tests (--gtest_list_tests) failed")
fi
if [ "${#why[@]}" -gt 0 ]; then
  printf '[windows-test] FAILED: %s\n' "${why[@]}"
  exit 1
fi
exit 0
