#!/usr/bin/env python3
"""Watches the emulated computer through its QMP socket and ends it when it pauses because
a write to its disk failed: QEMU then stops the guest and waits (for ever) for someone to
free space, which would look like a guest that hangs until its bound. Writes the reason to
REASON_FILE (kept off $TMPDIR, which may be the disk that is full), so the caller reports it
as what it is, and asks QEMU to quit.

usage: guest_watch.py QMP_SOCKET REASON_FILE QEMU_PID
Ends when QEMU ends (the socket closes) or when QEMU_PID is gone before the socket appears.
"""
import json
import os
import shutil
import socket
import sys
import time


def alive(pid):
    try:
        os.kill(pid, 0)
        return True
    except ProcessLookupError:
        return False
    except PermissionError:
        return True


def connect(path, pid):
    while alive(pid):
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            s.connect(path)
            return s
        except OSError:
            s.close()
            time.sleep(0.2)
    return None


def space_note():
    where = os.environ.get("TMPDIR") or "/var/tmp"
    try:
        free = shutil.disk_usage(where).free
        return f"{free // (1024 * 1024)} MiB free in {where}, where its disk's changes are kept"
    except OSError:
        return f"its disk's changes are kept in {where}"


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    path, reason_file, pid = argv[0], argv[1], int(argv[2])
    s = connect(path, pid)
    if s is None:
        return 0
    stream = s.makefile("rwb", buffering=0)

    def send(command):
        stream.write(json.dumps({"execute": command}).encode() + b"\n")

    send("qmp_capabilities")
    for raw in stream:
        try:
            message = json.loads(raw)
        except ValueError:
            continue
        if message.get("event") != "BLOCK_IO_ERROR":
            continue
        data = message.get("data", {})
        if data.get("action") != "stop":
            continue
        why = data.get("reason") or "an I/O error"
        if data.get("nospace"):
            reason = (f"the emulated computer paused: its disk is full ({why}; {space_note()}); "
                      "free space on this machine and run again")
        else:
            reason = f"the emulated computer paused: a {data.get('operation', '')} of its disk failed ({why})"
        # Quit first: the reason's file may sit on the very disk that is full.
        try:
            send("quit")
        except OSError:
            pass
        try:
            with open(reason_file, "w", encoding="utf-8") as f:
                f.write(reason)
        except OSError as e:
            print(f"[guest] {reason} (and its note could not be written to {reason_file}: {e})",
                  file=sys.stderr)
        return 0
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
