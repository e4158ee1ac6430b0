#!/usr/bin/env bash
# ctest's command for a program checked by what it prints (not a GoogleTest program): it
# passes only when the program exits with status 0, prints a line matching the pattern,
# and nothing printed a crash report (Wine's "wine: Unhandled …" or "starting debugger",
# the C++ runtime's "terminate called", a sanitizer's report). A pattern alone would pass a
# program that printed its line and then crashed.
# usage: output-test.sh REGEX COMMAND [args...]   (for a Windows program: COMMAND is
# scripts/wine-run.sh win32|win64 PROGRAM.exe)
set -uo pipefail
pattern="$1"; shift
log="$(mktemp)"
trap 'rm -f "$log"' EXIT

"$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}

why=()
[ "$status" -eq 0 ] || why+=("exit status $status")
grep -Eq -- "$pattern" "$log" || why+=("no line matching $pattern")
crash="$(grep -E -m1 'wine: Unhandled|starting debugger|terminate called|ERROR: AddressSanitizer|runtime error:' "$log")" &&
  why+=("a crash report: $crash")
if [ "${#why[@]}" -gt 0 ]; then
  printf '[output-test] FAILED: %s\n' "${why[@]}"
  exit 1
fi
exit 0
