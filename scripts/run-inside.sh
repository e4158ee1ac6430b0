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

# No display: walk the flow by itself and keep what a person would have seen. Each stage is
# waited for (with a bound) and the walk fails naming the one that did not come: the test
# command runs this walk, so it must not pass when the program never gets there.
# Every walk is a first start: the data folder an earlier walk left in this prefix (the
# client, favourites, release number) goes, so the fetch, the signature, the extraction and
# the client's start are walked each time.
for data in "$WINEPREFIX"/drive_c/users/*/Documents/Varneth3Quelmar; do
  if [ -d "$data" ]; then rm -rf --one-file-system "$data"; fi
done
# The demo client says in its report whether a helper reached it.
client_report="$quelmar_build_dir/run-client-report.txt"
rm -f "$client_report"
QUELMAR_DEMO_REPORT="$(quelmar_wine winepath -w "$client_report" 2>/dev/null)" || {
  echo "[run] FAILED: winepath for the client's report $client_report" >&2
  exit 1
}
export QUELMAR_DEMO_REPORT
quelmar_wine "$exe" </dev/null >"$quelmar_build_dir/quelmar-run.log" 2>&1 &
program_pid=$!
shots="$root/build/screenshots"
mkdir -p "$shots"
rm -f "$shots"/*.png
fail() {
  echo "[run] FAILED: $1; the server's log: $server_log, the program's output: $quelmar_build_dir/quelmar-run.log" >&2
  exit 1
}
until_true() {  # seconds, command...: true once the command succeeds within the time
  local seconds="$1" i
  shift
  for i in $(seq $((seconds * 10))); do "$@" && return 0; sleep 0.1; done
  return 1
}
logged() { grep -q "$1" "$server_log"; }
x_window() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
client_connected() { grep -q '^connections [1-9]' "$client_report" 2>/dev/null; }
still_running() { kill -0 "$program_pid" 2>/dev/null || fail "the program ended by itself"; }

until_true 60 logged "GET /bbgg.txt.sig 200" || fail "waited 60 s for the program to fetch the signed bulletin (GET /bbgg.txt.sig)"
if ! logged "dv3nq.zip"; then
  sleep 1.5  # the download's progress on the button
  import -window root "$shots/1-start-window-downloading.png"
  echo "[run] screenshot of the start window while the client package arrives: $shots/1-start-window-downloading.png"
fi
until_true 120 logged "GET /app/dv3nq.zip 200" ||
  fail "waited 120 s for the client package to be fetched (GET /app/dv3nq.zip 200)"
exe_in_data() { compgen -G "$WINEPREFIX/drive_c/users/*/Documents/Varneth3Quelmar/Varneth3内嵌.exe" >/dev/null; }
until_true 60 exe_in_data || fail "waited 60 s for the fetched client to be extracted into the data folder"
still_running
until_true 30 x_window "^Quelmar" || fail "waited 30 s for the start window"
sleep 3  # the check's last steps; the button is armed by then
import -window root "$shots/2-start-window-ready.png"
echo "[run] screenshot of the start window ready to enter the game: $shots/2-start-window-ready.png"
# A click on the start window's button "进  入  游  戏" (its window stands at 50, 50); once
# more every few seconds while the button may still be disabled, until the main window shows.
entered=0
for _ in $(seq 20); do
  xdotool mousemove 210 275 click 1
  if until_true 3 x_window "^Varneth3Quelmar"; then entered=1; break; fi
  still_running
done
[ "$entered" = 1 ] || fail "waited 60 s for the main window after clicking 进  入  游  戏"
until_true 60 client_connected ||
  fail "waited 60 s for the main window to reach the client (its report $client_report shows no connection)"
still_running
sleep "${QUELMAR_SCREENSHOT_DELAY:-2}"  # the catalogue listed and the client drawn
import -window root "$shots/3-main-window.png"
echo "[run] screenshot of the main window with the client inside: $shots/3-main-window.png"
echo "Quelmar ran on a virtual display; screenshots in $shots"
