# Sourced: makes sure a display exists. Starts Xvfb on a free display number when
# DISPLAY is not set, and stops it when the calling script exits.
quelmar_start_xvfb() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return; fi
  local n=99
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  QUELMAR_XVFB_PID=$!
  export DISPLAY=":$n"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && return; sleep 0.1; done
  echo "[xvfb] display :$n did not come up" >&2
  return 1
}
quelmar_stop_xvfb() {
  if [ -n "${QUELMAR_XVFB_PID:-}" ]; then kill "$QUELMAR_XVFB_PID" 2>/dev/null || true; fi
}
