#!/usr/bin/env bash
# Creates the project's Wine prefix of one width once (QUELMAR_WINE_ARCH, or the first
# argument: win32 or win64): Chinese font names mapped to an installed CJK font (else Wine
# draws boxes), Wine's symbol font in place, and unmanaged X11 windows (no window manager
# runs under Xvfb; a managed window waits about 2 s for one). On failure it prints Wine's
# own output and says which step failed.
set -euo pipefail
case "${1:-}" in
  win32|win64) export QUELMAR_WINE_ARCH="$1" ;;
esac
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
# Wine links the user's Documents, Desktop and the like to the Linux home folder; the program
# keeps its data folder in Documents, so each prefix gets real folders of its own instead:
# a run or a test then never writes into the home folder, and deleting the prefix starts over.
keep_user_folders_inside() {
  local link
  for link in "$WINEPREFIX"/drive_c/users/*/*; do
    if [ -L "$link" ]; then rm -f "$link" && mkdir -p "$link"; fi
  done
}
if [ -f "$WINEPREFIX/.quelmar-ready" ]; then
  keep_user_folders_inside
  exit 0
fi
fail() {
  [ -f "$log" ] && tail -40 "$log" >&2
  echo "[wine-prefix] FAILED: $1 ($WINEARCH prefix $WINEPREFIX, loader $WINELOADER)" >&2
  exit 1
}
if ! "$WINELOADER" --version >/dev/null 2>&1; then
  log=/dev/null
  fail "the loader cannot run here: $("$WINELOADER" --version 2>&1 | head -1)"
fi
mkdir -p "$(dirname "$WINEPREFIX")"
rm -rf "$WINEPREFIX"
log="$(dirname "$WINEPREFIX")/wineprefix.log"
: > "$log"
quelmar_wine wineboot -i </dev/null >>"$log" 2>&1 || fail "wineboot -i"
wineserver -w
[ -f "$WINEPREFIX/system.reg" ] || fail "wineboot made no registry"
keep_user_folders_inside
# Debian's Wine does not look in its own font folder; without Marlett from there the
# caption buttons show as the letters 0, 1 and r.
cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
reg="$(mktemp --suffix=.reg)"
{
  printf 'Windows Registry Editor Version 5.00\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
  for name in 宋体 SimSun NSimSun 新宋体 SimHei 黑体 "Microsoft YaHei" 微软雅黑; do
    printf '"%s"="WenQuanYi Micro Hei"\r\n' "$name"
  done
  printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n"Managed"="N"\r\n"Decorated"="Y"\r\n'
  printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\r\n"ShowCrashDialog"=dword:00000000\r\n'
} | iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } > "$reg"
winreg="$(quelmar_wine winepath -w "$reg" 2>>"$log")" || fail "winepath"
quelmar_wine regedit /S "$winreg" </dev/null >>"$log" 2>&1 || fail "regedit"
rm -f "$reg"
wineserver -w
grep -q 'WenQuanYi Micro Hei' "$WINEPREFIX/user.reg" || fail "the font replacements did not reach the registry"
touch "$WINEPREFIX/.quelmar-ready"
