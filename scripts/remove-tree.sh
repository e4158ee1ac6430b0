#!/usr/bin/env bash
# Deletes a folder that may hold a root file system made for a chroot (the guest image's
# half-made tree) without ever crossing into what is mounted inside it: a build killed
# before it could unmount leaves the machine's /dev, /proc or /sys bound there, and a plain
# rm -rf would then delete the machine's own device files.
#   1. processes chrooted inside the folder (a killed build's orphans) are ended;
#   2. every mount under it is unmounted, deepest first;
#   3. when anything is still mounted under it, nothing is deleted and it says what;
#   4. rm stays on the folder's own file system (--one-file-system) all the same.
# usage: remove-tree.sh DIR...      exit 0 when each DIR is gone (or was never there)
set -uo pipefail
say() { printf '[remove-tree] %s\n' "$*" >&2; }

# Mount points at or under $1 in this process's mount namespace, deepest first.
mounts_under() {
  local dir="$1"
  # Field 5 of mountinfo is the mount point, with space, tab, newline and backslash in octal.
  awk '{ print $5 }' /proc/self/mountinfo | while IFS= read -r point; do
    point="$(printf '%b' "$point")"
    case "$point" in "$dir" | "$dir"/*) printf '%s\n' "$point" ;; esac
  done | awk '{ print length($0) "\t" $0 }' | sort -rn -k1,1 | cut -f2-
}

# Processes whose root directory lies inside $1.
chrooted_in() {
  local dir="$1" p root
  for p in /proc/[0-9]*; do
    root="$(readlink "$p/root" 2>/dev/null)" || continue
    case "$root" in "$dir" | "$dir"/*) printf '%s\n' "${p#/proc/}" ;; esac
  done
}

remove_one() {
  local dir="$1"
  [ -e "$dir" ] || [ -L "$dir" ] || return 0
  # A symbolic link is removed as a link, never followed.
  if [ -L "$dir" ]; then rm -f "$dir"; return; fi
  dir="$(cd "$dir" && pwd -P)" || { say "FAILED: cannot enter $1"; return 1; }
  [ "$dir" != / ] || { say "FAILED: refusing to remove /"; return 1; }
  local pids
  pids="$(chrooted_in "$dir")"
  if [ -n "$pids" ]; then
    say "ending the processes still chrooted in $dir: $(echo $pids)"
    kill -KILL $pids 2>/dev/null || true
    local i
    for i in $(seq 100); do
      [ -z "$(chrooted_in "$dir")" ] && break
      sleep 0.1
    done
  fi
  local point
  while IFS= read -r point; do
    [ -n "$point" ] || continue
    say "unmounting $point before removing $dir"
    umount "$point" 2>/dev/null || umount -R "$point" 2>/dev/null || true
  done < <(mounts_under "$dir")
  local left
  left="$(mounts_under "$dir")"
  if [ -n "$left" ]; then
    say "FAILED: not removing $dir: still mounted under it: $(echo $left)"
    return 1
  fi
  rm -rf --one-file-system -- "$dir" || { say "FAILED: rm of $dir"; return 1; }
  if [ -e "$dir" ]; then
    say "FAILED: $dir is still there after rm (a file system that rm did not cross?)"
    return 1
  fi
}

[ "$#" -gt 0 ] || { echo "usage: remove-tree.sh DIR..." >&2; exit 2; }
status=0
for d in "$@"; do remove_one "$d" || status=1; done
exit "$status"
