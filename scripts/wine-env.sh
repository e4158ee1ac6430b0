# Sourced: the environment every Wine command of the project runs with.
# QUELMAR_WINE_ARCH picks the build and its Wine: win32 (default; build/windows, the
# product) or win64 (build/windows64, for machines that cannot run 32-bit programs).
# Debian's wine, wineboot, winepath and regedit wrappers choose the 32-bit loader
# whenever wine32 is installed, so every command goes through the loader itself
# (quelmar_wine), and WINELOADER makes child processes use the same one.
quelmar_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
QUELMAR_WINE_ARCH="${QUELMAR_WINE_ARCH:-win32}"
case "$QUELMAR_WINE_ARCH" in
  win32) quelmar_build_dir="$quelmar_root/build/windows"; export WINELOADER=/usr/lib/wine/wine ;;
  win64) quelmar_build_dir="$quelmar_root/build/windows64"; export WINELOADER=/usr/lib/wine/wine64 ;;
  *) echo "[wine] unknown QUELMAR_WINE_ARCH '$QUELMAR_WINE_ARCH' (win32 or win64)" >&2; return 2 ;;
esac
export QUELMAR_WINE_ARCH
# QUELMAR_WINEPREFIX gives a prefix of its own (the run command's, apart from the tests').
export WINEPREFIX="${QUELMAR_WINEPREFIX:-$quelmar_build_dir/wineprefix}"
export WINEARCH="$QUELMAR_WINE_ARCH"
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs: the programs need neither.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
quelmar_wine() { "$WINELOADER" "$@"; }

# Whether this machine executes i386 Linux programs, which 32-bit Wine needs.
# QUELMAR_NO_32BIT=1 answers "no", to try the path of a machine without them, and so does
# QUELMAR_EMULATE_32BIT=1, to try the emulated computer that runs them there.
quelmar_can_run_32bit() {
  [ "${QUELMAR_NO_32BIT:-0}" = 1 ] && return 1
  [ "${QUELMAR_EMULATE_32BIT:-0}" = 1 ] && return 1
  [ -x /usr/lib/wine/wine ] && /usr/lib/wine/wine --version >/dev/null 2>&1
}

# Whether the 32-bit product's tests run in the emulated computer (scripts/guest.sh):
# wherever they cannot run here directly (QUELMAR_EMULATE_32BIT=1: here too, to try it),
# unless QUELMAR_NO_32BIT=1 asks to leave them out.
quelmar_needs_guest() {
  [ "${QUELMAR_NO_32BIT:-0}" = 1 ] && return 1
  ! quelmar_can_run_32bit
}
