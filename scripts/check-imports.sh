#!/usr/bin/env bash
# Checks that every program a user gets from one Windows tree needs only what a stock
# Windows 7 or later has: Quelmar.exe, quelmar-cli.exe, the demo programs the demo server
# ships (the client and the updater) and the skin library carried inside Quelmar.exe.
# usage: check-imports.sh windows|windows64
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
case "${1:-}" in
  windows) objdump=i686-w64-mingw32-objdump ;;
  windows64) objdump=x86_64-w64-mingw32-objdump ;;
  *) echo "usage: check-imports.sh windows|windows64" >&2; exit 2 ;;
esac
tree="$root/build/$1"
exec python3 "$root/scripts/check_imports.py" "$objdump" \
  "$tree/bin/Quelmar.exe" "$tree/bin/quelmar-cli.exe" \
  "$tree/bin/Varneth3内嵌.exe" "$tree/bin/Quelmar更新程序.exe" "$tree/skin/quelmar_skin.dll"
