#!/usr/bin/env bash
# ctest's command for one Windows GoogleTest program: runs it under the project's Wine and
# decides. Under Wine a program can crash after GoogleTest's summary (a static destructor,
# a detached thread's std::terminate, abort) and still have printed "[  PASSED  ]", so the
# program passes only when all of these hold:
#   it exits with status 0; it printed GoogleTest's "[  PASSED  ] N tests." line;
#   it printed no "[  FAILED  ]"; and nothing printed one of Wine's crash reports
#   ("wine: Unhandled …", "starting debugger") or the C++ runtime's "terminate called".
# usage: windows-test.sh win32|win64 PROGRAM.exe [args...]
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT

"$here/wine-run.sh" "$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}

why=()
[ "$status" -eq 0 ] || why+=("exit status $status")
grep -Eq '^\[  PASSED  \] [0-9]+ tests?\.' "$log" || why+=("no \"[  PASSED  ]\" summary line")
grep -q '\[  FAILED  \]' "$log" && why+=("\"[  FAILED  ]\" in the output")
crash="$(grep -E -m1 'wine: Unhandled|starting debugger|terminate called' "$log")" &&
  why+=("a crash report: $crash")
if [ "${#why[@]}" -gt 0 ]; then
  printf '[windows-test] FAILED: %s\n' "${why[@]}"
  exit 1
fi
exit 0
