# Sourced: the emulated x86-64 computer that runs the 32-bit product where this machine's
# processor cannot (see guest-image.sh for how its disk is made).
#   quelmar_guest_dir       the cached image's folder, named by a hash of its recipe
#   quelmar_guest_boot      boots it once to run one job script of the shared tree
#   quelmar_guest_run_qemu  runs QEMU bounded, ended with the calling step on INT, TERM, HUP
quelmar_guest_here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
quelmar_guest_cache="${QUELMAR_CACHE:-/var/cache/quelmar}/guest"
# What goes into the image: its packages, fonts and the prefix's place.
source "$quelmar_guest_here/guest-recipe.sh"
# Every file whose settings end up inside the image; a change to any of them makes a new
# image. (This file only boots it: a change here keeps the image.)
quelmar_guest_recipe=(guest-image.sh guest-init.sh guest-recipe.sh wine-prefix.sh wine-env.sh)
quelmar_guest_hash="$(cd "$quelmar_guest_here" && cat "${quelmar_guest_recipe[@]}" | sha256sum | cut -c1-12)"
quelmar_guest_dir="$quelmar_guest_cache/$quelmar_guest_hash"
# Images kept in the cache (several trees on one machine each keep theirs); older ones
# that no guest is using are deleted when a new one is made.
quelmar_guest_keep=2

# usage: quelmar_guest_run_qemu SECONDS LOG QMP_SOCKET qemu-options...
# Runs qemu-system-x86_64 with its console shown and kept in LOG, bounded by SECONDS. It
# stays in the caller's process group (a kill of the test command's group ends it too),
# and an INT, TERM or HUP to the calling script ends it, and then the script, at once. A
# watcher on its QMP socket ends it when it pauses because its disk's writes fail for want
# of space, and says so. Returns QEMU's status (124 when the bound ended it); what the
# watcher found is left in quelmar_guest_paused.
quelmar_guest_run_qemu() {
  local seconds="$1" log="$2" qmp="$3"; shift 3
  local fifo paused_file
  fifo="$(mktemp -u)"
  paused_file="$log.paused"   # beside the log: $TMPDIR may be the disk that filled up
  rm -f "$paused_file"
  mkfifo "$fifo"
  quelmar_guest_paused=""
  sed -u 's/\r$//' <"$fifo" | tee "$log" &
  local shower=$!
  timeout --foreground -k 20 "$seconds" qemu-system-x86_64 -qmp "unix:$qmp,server=on,wait=off" "$@" \
    </dev/null >"$fifo" 2>&1 &
  local qemu=$!
  python3 "$quelmar_guest_here/guest_watch.py" "$qmp" "$paused_file" "$qemu" </dev/null >/dev/null &
  local watcher=$!
  local signal
  for signal in INT TERM HUP; do
    # shellcheck disable=SC2064
    trap "quelmar_guest_interrupted $signal $qemu $watcher '$fifo' '$paused_file'" "$signal"
  done
  local rc=0
  wait "$qemu" || rc=$?
  trap - INT TERM HUP
  wait "$shower" 2>/dev/null
  wait "$watcher" 2>/dev/null
  quelmar_guest_paused="$(cat "$paused_file" 2>/dev/null)"
  rm -f "$fifo" "$paused_file" "$qmp"
  return "$rc"
}

# An interrupt: QEMU (timeout passes the signal on) is ended and waited for, a bounded
# while, and then the calling script dies of the same signal, as if it had none trapped.
quelmar_guest_interrupted() {
  local signal="$1" qemu="$2" watcher="$3" fifo="$4" paused_file="$5" i
  # The caller may run under set -e: no step here may end the handler early.
  set +e
  echo "[guest] interrupted ($signal): ending the emulated computer" >&2
  kill -TERM "$qemu" 2>/dev/null
  pkill -TERM -P "$qemu" 2>/dev/null
  for i in $(seq 100); do kill -0 "$qemu" 2>/dev/null || break; sleep 0.1; done
  pkill -KILL -P "$qemu" 2>/dev/null
  kill -KILL "$qemu" "$watcher" 2>/dev/null
  wait "$qemu" 2>/dev/null
  rm -f "$fifo" "$paused_file"
  trap - INT TERM HUP
  kill -s "$signal" $$
  exit $(( 128 + $(kill -l "$signal") ))
}

# A token that tells this run's status file from any other run's.
quelmar_guest_new_token() { printf '%s-%s-%s' "$(date +%s%N)" "$$" "$RANDOM"; }

# usage: quelmar_guest_read_status FILE TOKEN   prints the job's exit status when FILE
# holds this run's token and a number, and fails otherwise.
quelmar_guest_read_status() {
  local file="$1" token="$2" got="" rc=""
  [ -s "$file" ] || return 1
  read -r got rc <"$file" || true
  [ "$got" = "$token" ] && [[ "$rc" =~ ^[0-9]+$ ]] || return 1
  printf '%s\n' "$rc"
}

# usage: quelmar_guest_boot SHARE JOB STATUS SECONDS LOG [qemu options...]
# SHARE (a host folder) appears in the guest at the same absolute path, so the build
# tree's own paths (ctest's lists) hold there; JOB is a script in it that the guest's init
# runs as root with only loopback up, and STATUS, also in it, receives this run's token and
# the job's exit status. The guest's console (the job's output) is shown and kept in LOG.
# The whole guest run is bounded by SECONDS; QUELMAR_GUEST_DEADLINE in the job's
# environment is the guest clock's second by which the job must be done, so that what it
# runs ends first and reports. While it runs, the image is held in use (a shared lock), so
# no other tree deletes it. Fails, saying why, when the job failed or the guest did not
# finish it.
quelmar_guest_boot() {
  local share="$1" job="$2" status="$3" seconds="$4" log="$5"; shift 5
  local dir="$quelmar_guest_dir"
  rm -f "$status"
  local snapshot=(-snapshot)
  [ "${quelmar_guest_writable:-0}" = 1 ] && snapshot=()
  local token; token="$(quelmar_guest_new_token)"
  # The job's own time: the bound less a boot and a power-off at emulated speed.
  local job_seconds=$(( seconds - ${QUELMAR_GUEST_BOOT_ALLOWANCE:-120} ))
  [ "$job_seconds" -gt 60 ] || job_seconds=60
  if [ ! -d "$dir" ]; then
    echo "[guest] FAILED: no image in $dir (scripts/guest-image.sh makes it)" >&2
    return 1
  fi
  exec 8>>"$dir/in-use.lock"
  if ! flock -s -w 600 8; then
    echo "[guest] FAILED: the image $dir stayed locked by its deletion for 600 s" >&2
    exec 8>&-
    return 1
  fi
  if [ ! -f "$dir/root.img" ]; then
    echo "[guest] FAILED: the image $dir has no root.img (deleted while waiting?)" >&2
    exec 8>&-
    return 1
  fi
  touch "$dir/in-use.lock"   # its time is the image's last use: the newest are kept
  local qmp="${TMPDIR:-/tmp}/quelmar-qmp-$token"
  local rc=0
  # No KVM on these machines: every guest instruction is emulated (TCG, one thread per
  # processor). No network device at all: the guest reaches nothing but its own loopback.
  # The disk is opened with -snapshot (unless quelmar_guest_writable=1, for making the
  # image), so a run leaves the cached image as it was; its changes go to a file in
  # $TMPDIR (/var/tmp by default).
  quelmar_guest_run_qemu "$seconds" "$log" "$qmp" -accel tcg,thread=multi -smp 2 -m "${QUELMAR_GUEST_MEMORY:-4096}" \
    -display none -monitor none -serial stdio -no-reboot -nic none \
    -kernel "$dir/vmlinuz" -initrd "$dir/initrd.img" \
    -append "root=/dev/vda rw console=ttyS0 quiet loglevel=3 init=/opt/quelmar/guest-init panic=-1 quelmar.share=$share quelmar.job=$job quelmar.status=$status quelmar.token=$token quelmar.seconds=$job_seconds" \
    -drive "file=$dir/root.img,format=raw,if=virtio" \
    -virtfs "local,path=$share,mount_tag=quelmar,security_model=none" \
    "${snapshot[@]}" "$@" || rc=$?
  exec 8>&-
  if [ -n "$quelmar_guest_paused" ]; then
    tail -15 "$log" >&2
    echo "[guest] FAILED: $quelmar_guest_paused (console: $log)" >&2
    return 1
  fi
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
  local job_rc
  if ! job_rc="$(quelmar_guest_read_status "$status" "$token")"; then
    tail -40 "$log" >&2
    echo "[guest] FAILED: the guest powered off without finishing its job $job (no status of this run in $status; console above, whole log $log)" >&2
    return 1
  fi
  if [ "$job_rc" != 0 ]; then
    echo "[guest] the job $job failed in the guest with status $job_rc (console log $log)" >&2
    return 1
  fi
}
