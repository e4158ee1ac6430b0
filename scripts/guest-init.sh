#!/bin/bash
# The emulated computer's first process (init=): mounts what programs expect, brings up
# loopback only (the guest has no network device), mounts the host's shared folder at the
# path the kernel's command line names, runs the job script given there, writes this run's
# token and the job's exit status beside it and powers off. The job finds the guest clock's
# second by which it must be done in QUELMAR_GUEST_DEADLINE, so that it ends first. The image keeps a copy as /opt/quelmar/guest-init.
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 TERM=dumb
say() { echo "[guest-init] $*" >/dev/console; }
# Root goes read-only first, so that the image's first boot leaves a clean file system.
power_off() { sync; mount -o remount,ro / 2>/dev/null; echo o > /proc/sysrq-trigger; sleep 60; }
# The initramfs hands over /proc, /sys and /dev already mounted.
mountpoint -q /proc || mount -t proc proc /proc
mountpoint -q /sys || mount -t sysfs sys /sys
mountpoint -q /dev || mount -t devtmpfs dev /dev
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /tmp
mount -t tmpfs tmpfs /run
hostname quelmar-guest
ip link set lo up
arg() { tr ' ' '\n' </proc/cmdline | sed -n "s/^quelmar\.$1=//p"; }
share="$(arg share)" job="$(arg job)" status="$(arg status)" token="$(arg token)" seconds="$(arg seconds)"
if ! modprobe 9pnet_virtio || ! modprobe 9p || ! mkdir -p "$share" ||
   ! mount -t 9p -o trans=virtio,version=9p2000.L,msize=524288,cache=mmap quelmar "$share"; then
  say "FAILED: cannot mount the shared folder at $share"
  power_off
fi
say "running $job"
start=$(date +%s)
export QUELMAR_GUEST_DEADLINE=$(( start + ${seconds:-1200} ))
rc=0
bash "$job" </dev/null >/dev/console 2>&1 || rc=$?
say "$job ended with status $rc after $(( $(date +%s) - start )) s"
echo "$token $rc" > "$status"
umount "$share" 2>/dev/null || true
power_off
