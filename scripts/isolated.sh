#!/usr/bin/env bash
# Runs a command in a private network namespace with only loopback up, so nothing it
# starts can reach any address but loopback (under Wine the host name then resolves to
# 127.0.0.1 instead of the machine's outward address).
# Where no namespace can be made, runs the command as it is with QUELMAR_NO_NETNS=1: the
# test programs then move the client's port 727 to a free port of their own.
set -euo pipefail
if unshare --net true 2>/dev/null; then
  exec unshare --net -- bash -c 'ip link set lo up && exec "$@"' isolated "$@"
fi
echo "[isolated] no private network namespace here: the tests move the client's port to a free one" >&2
export QUELMAR_NO_NETNS=1
exec "$@"
