# Sourced: the emulated x86-64 computer that runs the 32-bit product where this machine's
# processor cannot (see guest-image.sh for how its disk is made).
#   quelmar_guest_dir     the cached image's folder, named by a hash of its recipe
#   quelmar_guest_boot    boots it once to run one job script of the shared tree
quelmar_guest_here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
quelmar_guest_cache="${QUELMAR_CACHE:-/var/cache/quelmar}/guest"
# Every file that decides what the image holds; a change to any of them makes a new image
# (the prefix's path below is part of guest-image.sh's job too: change both together).
quelmar_guest_recipe=(guest-image.sh guest-init.sh wine-prefix.sh wine-env.sh)
quelmar_guest_hash="$(cd "$quelmar_guest_here" && cat "${quelmar_guest_recipe[@]}" | sha256sum | cut -c1-12)"
quelmar_guest_dir="$quelmar_guest_cache/$quelmar_guest_hash"
# Where the image keeps its win32 prefix, made once when the image is built.
quelmar_guest_prefix=/opt/quelmar/wineprefix-win32

# usage: quelmar_guest_boot SHARE JOB STATUS SECONDS LOG [qemu options...]
# SHARE (a host folder) appears in the guest at the same absolute path, so the build
# tree's own paths (ctest's lists) hold there; JOB is a script in it that the guest's init
# runs as root with only loopback up, and STATUS, also in it, receives its exit status.
# The guest's console (the job's output) is shown and kept in LOG. The whole guest run is
# bounded by SECONDS. Fails, saying why, when the job failed or the guest did not finish it.
quelmar_guest_boot() {
  local share="$1" job="$2" status="$3" seconds="$4" log="$5"; shift 5
  local dir="$quelmar_guest_dir"
  rm -f "$status"
  local snapshot=(-snapshot)
  [ "${quelmar_guest_writable:-0}" = 1 ] && snapshot=()
  local rc_file; rc_file="$(mktemp)"
  # No KVM on these machines: every guest instruction is emulated (TCG, one thread per
  # processor). No network device at all: the guest reaches nothing but its own loopback.
  # The disk is opened with -snapshot (unless quelmar_guest_writable=1, for making the
  # image), so a run leaves the cached image as it was.
  { timeout -k 20 "$seconds" qemu-system-x86_64 -accel tcg,thread=multi -smp 2 -m "${QUELMAR_GUEST_MEMORY:-4096}" \
    -display none -monitor none -serial stdio -no-reboot -nic none \
    -kernel "$dir/vmlinuz" -initrd "$dir/initrd.img" \
    -append "root=/dev/vda rw console=ttyS0 quiet loglevel=3 init=/opt/quelmar/guest-init panic=-1 quelmar.share=$share quelmar.job=$job quelmar.status=$status" \
    -drive "file=$dir/root.img,format=raw,if=virtio" \
    -virtfs "local,path=$share,mount_tag=quelmar,security_model=none" \
    "${snapshot[@]}" "$@" </dev/null 2>&1 && echo 0 > "$rc_file" || echo "$?" > "$rc_file"; } | sed -u 's/\r$//' | tee "$log"
  local rc; rc="$(cat "$rc_file")"
  rm -f "$rc_file"
  if [ "$rc" = 124 ] || [ "$rc" = 137 ]; then
    echo "[guest] FAILED: the guest did not power off within $seconds s (its console: $log; the last lines:)" >&2
    tail -15 "$log" >&2
    return 1
  fi
  if [ "$rc" != 0 ]; then
    tail -40 "$log" >&2
    echo "[guest] FAILED: qemu-system-x86_64 exited with status $rc (console above, whole log $log)" >&2
    return 1
  fi
  if [ ! -s "$status" ]; then
    tail -40 "$log" >&2
    echo "[guest] FAILED: the guest powered off without finishing its job $job (console above, whole log $log)" >&2
    return 1
  fi
  local job_rc; job_rc="$(cat "$status")"
  if [ "$job_rc" != 0 ]; then
    echo "[guest] the job $job failed in the guest with status $job_rc (console log $log)" >&2
    return 1
  fi
}
