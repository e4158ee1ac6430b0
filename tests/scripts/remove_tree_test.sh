#!/usr/bin/env bash
# remove-tree.sh, which deletes a half-made guest root, never crosses into a mount: what a
# killed build left mounted under the folder is unmounted first, and while something there
# cannot be unmounted nothing is deleted. The "machine's" folder bound into the tree stands
# for the machine's /dev. Runs in a mount namespace of its own, so a failing case leaves no
# mount behind on the machine.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
if [ "${QUELMAR_TEST_NS:-0}" != 1 ]; then
  if ! unshare -m --propagation private true 2>/dev/null; then
    echo "[remove_tree_test] FAILED: no private mount namespace can be made here (run as root)"
    exit 1
  fi
  QUELMAR_TEST_NS=1 exec unshare -m --propagation private "$BASH" "$0" "$@"
fi
scratch="$(mktemp -d)"
busy=""
trap '[ -n "$busy" ] && kill "$busy" 2>/dev/null; umount -R "$scratch"/* 2>/dev/null; rm -rf --one-file-system "$scratch"' EXIT
failures=0
check() {  # what, condition...
  local what="$1"; shift
  if "$@"; then echo "  ok: $what"; else echo "  FAILED: $what"; failures=$((failures + 1)); fi
}

# case | what is mounted under the half-made tree | whether the removal succeeds
cases=(
  "tmpfs|a tmpfs on rootfs/dev/shm, with a file in it|removed"
  "bind|the machine's folder bound on rootfs/dev, and a devpts-like tmpfs inside it|removed"
  "busy|a tmpfs on rootfs/run that a process keeps busy|refused"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name what expect <<<"$c"
  echo "[remove_tree_test] $name: $what"
  tree="$scratch/$name.tmp"
  machine="$scratch/$name-machine-dev"
  mkdir -p "$tree/rootfs/dev/shm" "$tree/rootfs/run" "$tree/rootfs/etc" "$machine/pts"
  echo keep > "$machine/null-device"
  echo guest > "$tree/rootfs/etc/hostname"
  case "$name" in
    tmpfs) mount -t tmpfs tmpfs "$tree/rootfs/dev/shm" && echo x > "$tree/rootfs/dev/shm/file" ;;
    bind) mount --bind "$machine" "$tree/rootfs/dev" && mount -t tmpfs tmpfs "$tree/rootfs/dev/pts" ;;
    busy) mount -t tmpfs tmpfs "$tree/rootfs/run" &&
          { (cd "$tree/rootfs/run" && exec sleep 600) & busy=$!; } ;;
  esac
  out="$("$root/scripts/remove-tree.sh" "$tree" 2>&1)"; rc=$?
  echo "$out" | sed 's/^/    /'
  check "$name: the machine's folder is whole" test -f "$machine/null-device"
  if [ "$expect" = removed ]; then
    check "$name: exit status 0" test "$rc" -eq 0
    check "$name: the tree is gone" test ! -e "$tree"
    check "$name: nothing is mounted under it" bash -c "! awk '{ print \$5 }' /proc/self/mountinfo | grep -q '^$tree/'"
  else
    check "$name: the removal is refused (exit status non-zero)" test "$rc" -ne 0
    check "$name: it says what is still mounted" grep -q "still mounted under it: $tree/rootfs/run" <<<"$out"
    check "$name: nothing of the tree is deleted" test -f "$tree/rootfs/etc/hostname"
    kill "$busy" 2>/dev/null; wait "$busy" 2>/dev/null; busy=""
    check "$name: once free, it is removed" "$root/scripts/remove-tree.sh" "$tree"
    check "$name: ... and gone" test ! -e "$tree"
  fi
done
if [ "$failures" -gt 0 ]; then
  echo "[remove_tree_test] FAILED: $failures check(s)"
  exit 1
fi
echo "[remove_tree_test] passed"
