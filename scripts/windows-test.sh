#!/usr/bin/env bash
# ctest's command for one Windows GoogleTest program: runs it under the project's Wine and
# decides. Under Wine a program can crash after GoogleTest's summary (a static destructor,
# a detached thread's std::terminate, abort) and still have printed "[  PASSED  ]", and a
# program whose tests were all left out of its build passes "[  PASSED  ] 0 tests.", so the
# program passes only when all of these hold:
#   it exits with status 0 within its time; it printed GoogleTest's "[  PASSED  ] N tests." line with N at
#   least 1; the passed and the skipped cases together are as many as the program lists
#   (--gtest_list_tests under the same filter, less the disabled ones); it printed no
#   "[  FAILED  ]"; and nothing printed one of Wine's crash reports ("wine: Unhandled …",
#   "starting debugger") or the C++ runtime's "terminate called".
# Whether each skip is allowed is the test command's matter (tests/allowed_skips.txt).
# usage: windows-test.sh win32|win64 PROGRAM.exe [args...]
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
log="$(mktemp)"
list="$(mktemp)"
trap 'rm -f "$log" "$log.fifo" "$list"' EXIT

# QUELMAR_FILTER_<program> (for example QUELMAR_FILTER_engine_tests) narrows one program
# to a GoogleTest filter, for a run that cannot afford all of its cases (emulated); the
# cases are counted under the same filter, and every pattern of a filter must select at
# least one case (a renamed suite cannot drop out unseen).
program="$(basename "${2:-}" .exe)"
filter_var="QUELMAR_FILTER_${program//[^A-Za-z0-9_]/_}"
[ -n "${!filter_var:-}" ] && export GTEST_FILTER="${!filter_var}"
scale="${QUELMAR_WAIT_SCALE:-1}"
why=()

# The cases the program holds, listed first (bounded: a program can hang at its start too).
list_seconds=$(( 120 * scale ))
listed=""
if env -u GTEST_FILTER timeout -k 10 "$list_seconds" "$here/wine-run.sh" "$@" --gtest_list_tests >"$list" 2>/dev/null; then
  if ! listed="$(python3 "$here/gtest_filter.py" "$list" "${GTEST_FILTER:-}" 2>"$log")"; then
    while IFS= read -r line; do why+=("$line"); done <"$log"
  fi
else
  rc=$?
  case "$rc" in
    124|137) why+=("listing the program's tests (--gtest_list_tests) did not end within $list_seconds s") ;;
    *) why+=("listing the program's tests (--gtest_list_tests) failed (exit status $rc)") ;;
  esac
fi

# A program gets 600 s, times QUELMAR_WAIT_SCALE where programs run slower (emulated), and
# in the emulated computer never past its deadline less a margin: the program ends first,
# named, and the report of the others is kept.
seconds=$(( 600 * scale ))
bound="its bound"
if [ -n "${QUELMAR_GUEST_DEADLINE:-}" ]; then
  left=$(( QUELMAR_GUEST_DEADLINE - $(date +%s) - 60 ))
  [ "$left" -ge 10 ] || left=10
  if [ "$left" -lt "$seconds" ]; then seconds="$left"; bound="the emulated computer's deadline"; fi
fi
fifo="$log.fifo"
mkfifo "$fifo"
tee "$log" <"$fifo" &
shower=$!
timeout -k 20 "$seconds" "$here/wine-run.sh" "$@" >"$fifo" 2>&1 &
runner=$!
# An interrupt ends the program's whole process group (timeout made it its own) with us.
trap 'kill -TERM -- -$runner 2>/dev/null; kill -TERM $runner 2>/dev/null; exit 130' INT
trap 'kill -TERM -- -$runner 2>/dev/null; kill -TERM $runner 2>/dev/null; exit 143' TERM
trap 'kill -TERM -- -$runner 2>/dev/null; kill -TERM $runner 2>/dev/null; exit 129' HUP
wait "$runner"
status=$?
trap - INT TERM HUP
# tee's end: the log is whole before it is read.
wait "$shower"

if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  why+=("the program did not end within $seconds s ($bound; the last case it started: $(grep -E '^\[ RUN' "$log" | tail -1); the last lines it printed: $(tail -5 "$log" | tr '\n' '|'))")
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
if [ -n "$listed" ]; then
  ran=$(( ${passed:-0} + ${skipped:-0} ))
  [ "$listed" -ge 1 ] || why+=("the program lists no test")
  [ "$ran" -eq "$listed" ] ||
    why+=("$ran cases passed or skipped (${passed:-0} passed, ${skipped:-0} skipped) of the $listed the program lists")
fi
if [ "${#why[@]}" -gt 0 ]; then
  printf '[windows-test] FAILED: %s\n' "${why[@]}"
  exit 1
fi
exit 0
