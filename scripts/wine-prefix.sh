#!/usr/bin/env bash
# Creates the project's 32-bit Wine prefix once: Chinese font names mapped to an
# installed CJK font (else Wine draws boxes), Wine's symbol font in place, and unmanaged X11 windows (no window
# manager runs under Xvfb; a managed window waits about 2 s for one).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
[ -f "$WINEPREFIX/.quelmar-ready" ] && exit 0
mkdir -p "$(dirname "$WINEPREFIX")"
rm -rf "$WINEPREFIX"
wineboot -i </dev/null >/dev/null 2>&1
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
wine regedit /S "$(winepath -w "$reg")" </dev/null >/dev/null 2>&1
rm -f "$reg"
wineserver -w
touch "$WINEPREFIX/.quelmar-ready"
