#!/usr/bin/env bash
# The Wine side of run.sh, inside the private network namespace: the demo update server on
# 127.0.0.1:8727 (the address the build points the program at), then the program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export QUELMAR_WINE_ARCH="${1:-win32}"
source "$root/scripts/wine-env.sh"
source "$root/scripts/xvfb.sh"
headless=0
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  unset DISPLAY
  headless=1
  quelmar_start_xvfb
fi
server_pid=
cleanup() {
  wineserver -k 2>/dev/null || true
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  quelmar_stop_xvfb
}
trap cleanup EXIT

site="$quelmar_build_dir/demo-site"
server_log="$quelmar_build_dir/update-server.log"
port_file="$(mktemp)"
: > "$server_log"
# Slow enough that the download's progress can be watched on the start button.
python3 "$root/demo/server/update_server.py" --site "$site" --port 8727 --port-file "$port_file" \
  --log "$server_log" --slow "${QUELMAR_DEMO_RATE:-150000}" >/dev/null 2>&1 &
server_pid=$!
for _ in $(seq 100); do [ -s "$port_file" ] && break; sleep 0.1; done
if [ ! -s "$port_file" ]; then
  echo "[run] FAILED: the demo update server did not start (site $site)" >&2
  exit 1
fi
echo "[run] demo update server on http://127.0.0.1:8727, serving $site; its log: $server_log"

wineserver -k 2>/dev/null || true
wineserver -p
boot_log="$quelmar_build_dir/wineboot.log"
if ! quelmar_wine wineboot </dev/null >"$boot_log" 2>&1; then
  cat "$boot_log" >&2
  echo "[run] FAILED: wineboot of the prefix $WINEPREFIX" >&2
  exit 1
fi
exe="$quelmar_build_dir/bin/Quelmar.exe"
if [ "$headless" = 0 ]; then
  quelmar_wine "$exe" </dev/null
  exit 0
fi

# No display: walk the flow by itself and keep what a person would have seen.
quelmar_wine "$exe" </dev/null >"$quelmar_build_dir/quelmar-run.log" 2>&1 &
shots="$root/build/screenshots"
mkdir -p "$shots"
rm -f "$shots"/*.png
wait_for_log() {  # pattern, seconds
  local i
  for i in $(seq $(($2 * 10))); do grep -q "$1" "$server_log" && return 0; sleep 0.1; done
  return 1
}
if wait_for_log "GET /bbgg.txt.sig 200" 60; then
  if ! grep -q "dv3nq.zip" "$server_log"; then
    sleep 1.5
    import -window root "$shots/1-start-window-downloading.png"
    echo "[run] screenshot of the start window while the client package arrives: $shots/1-start-window-downloading.png"
  fi
  wait_for_log "GET /app/dv3nq.zip 200" 120 || true
else
  echo "[run] the program fetched no bulletin within a minute; see $server_log" >&2
fi
sleep 3
import -window root "$shots/2-start-window-ready.png"
echo "[run] screenshot of the start window ready to enter the game: $shots/2-start-window-ready.png"
# A click on the start window's button "进  入  游  戏" (its window stands at 50, 50).
xdotool mousemove 210 275 click 1
sleep "${QUELMAR_SCREENSHOT_DELAY:-15}"
import -window root "$shots/3-main-window.png"
echo "[run] screenshot of the main window with the client inside: $shots/3-main-window.png"
echo "Quelmar ran on a virtual display; screenshots in $shots"
