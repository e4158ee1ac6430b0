#!/usr/bin/env bash
# Makes, once, the disk of the emulated x86-64 computer that runs the 32-bit product on
# machines whose processor cannot run 32-bit code: a Debian 12 guest from Debian's own
# packages (through this machine's configured Debian source), with 32-bit Wine, Xvfb, the
# CJK font, ctest and python3, and a win32 prefix already made by wine-prefix.sh inside
# the guest (wineboot takes minutes there, so never again per run). Cached in
# $QUELMAR_CACHE/guest/<hash of the recipe files>; a second run returns at once.
# A failing step prints its log's tail and names itself.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/guest.sh"
log() { printf '[guest-image] %s\n' "$*" >&2; }
dir="$quelmar_guest_dir"
[ -f "$dir/.done" ] && exit 0

mkdir -p "$quelmar_guest_cache"
# One builder at a time; a second one waits and then finds the image made.
exec 9>"$quelmar_guest_cache/.lock"
flock 9
[ -f "$dir/.done" ] && exit 0

start=$(date +%s)
work="$dir.tmp"
rootfs="$work/rootfs"
steplog="$work/build.log"
fail() {
  [ -f "$steplog" ] && tail -40 "$steplog" >&2
  log "FAILED: $1 (whole log: $steplog)"
  exit 1
}
run() {  # what, command...
  local what="$1"; shift
  log "$what"
  "$@" >>"$steplog" 2>&1 || fail "$what"
}

export DEBIAN_FRONTEND=noninteractive
tools=(debootstrap qemu-system-x86 e2fsprogs)
for p in "${tools[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    log "installing ${tools[*]}"
    apt-get install -y -qq --no-install-recommends "${tools[@]}" >/dev/null || {
      log "FAILED: installing ${tools[*]}"; exit 1; }
    break
  fi
done

# The Debian source this machine's apt uses (bookworm, main), not a fixed address.
mirror="$(apt-get indextargets --format '$(TARGET_OF) $(CODENAME) $(SUITE) $(COMPONENT) $(REPO_URI)' |
  awk '$1 == "deb" && $2 == "bookworm" && $3 == "oldstable" && $4 == "main" { print $5; exit }')"
[ -z "$mirror" ] && mirror="$(apt-get indextargets --format '$(TARGET_OF) $(CODENAME) $(COMPONENT) $(REPO_URI)' |
  awk '$1 == "deb" && $2 == "bookworm" && $3 == "main" { print $4; exit }')"
[ -n "$mirror" ] || { log "FAILED: no Debian bookworm main source in this machine's apt configuration"; exit 1; }

rm -rf "$work"
mkdir -p "$work"
: > "$steplog"
log "making the guest image in $dir from $mirror (about 5 minutes on an idle machine; log: $steplog)"
run "debootstrap (Debian 12, minimal)" \
  debootstrap --variant=minbase --include=initramfs-tools,kmod bookworm "$rootfs" "$mirror"
# The initramfs only has to find the virtio disk and mount ext4: a short module list makes
# it in seconds instead of packing every driver (which took most of the image's time).
mkdir -p "$rootfs/etc/initramfs-tools/conf.d"
printf 'MODULES=list\nCOMPRESS=gzip\n' > "$rootfs/etc/initramfs-tools/conf.d/quelmar"
printf '%s\n' virtio_pci virtio_blk ext4 crc32c_generic >> "$rootfs/etc/initramfs-tools/modules"

mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
}
trap cleanup EXIT
for m in proc sys dev dev/pts; do
  case "$m" in
    proc) mount -t proc proc "$rootfs/proc" ;;
    sys) mount -t sysfs sys "$rootfs/sys" ;;
    dev) mount --bind /dev "$rootfs/dev" ;;
    dev/pts) mount -t devpts devpts "$rootfs/dev/pts" ;;
  esac
  mounted+=("$rootfs/$m")
done
in_guest() { chroot "$rootfs" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
  DEBIAN_FRONTEND=noninteractive "$@"; }
run "the guest's kernel" in_guest apt-get install -y -qq --no-install-recommends linux-image-amd64
run "adding the i386 architecture" in_guest dpkg --add-architecture i386
run "apt-get update in the guest" in_guest apt-get update -qq
packages=(wine wine32:i386 wine64 fonts-wine xvfb xauth x11-utils x11-apps xdotool imagemagick
  fonts-wqy-microhei iproute2 procps psmisc cmake python3 openssl)
# The i386 packages' post-install scripts cannot run on this processor; the guest's first
# boot below finishes them (dpkg --configure -a) on its emulated one.
log "installing in the guest: ${packages[*]}"
in_guest apt-get install -y -qq --no-install-recommends "${packages[@]}" >>"$steplog" 2>&1 ||
  log "some post-install scripts did not run here; the first boot finishes them"
in_guest apt-get clean
rm -rf "$rootfs"/var/lib/apt/lists/*
cleanup
mounted=()

mkdir -p "$rootfs/opt/quelmar"
install -m 755 "$here/guest-init.sh" "$rootfs/opt/quelmar/guest-init"
printf '127.0.0.1\tlocalhost quelmar-guest\n::1\tlocalhost\n' > "$rootfs/etc/hosts"
echo quelmar-guest > "$rootfs/etc/hostname"
kernel="$(ls "$rootfs"/boot/vmlinuz-* | sort -V | tail -1)"
initrd="$(ls "$rootfs"/boot/initrd.img-* | sort -V | tail -1)"
[ -f "$kernel" ] && [ -f "$initrd" ] || fail "no kernel and initramfs in the guest's /boot"
cp "$kernel" "$work/vmlinuz"
cp "$initrd" "$work/initrd.img"
run "making the ext4 image (mkfs.ext4 -d)" mkfs.ext4 -F -q -L quelmar -d "$rootfs" "$work/root.img" 6G
rm -rf "$rootfs"

# The first boot: finish the i386 packages and make the win32 prefix, in the image itself.
job_dir="$work/job"
mkdir -p "$job_dir/scripts"
cp "$here/wine-prefix.sh" "$here/wine-env.sh" "$job_dir/scripts/"
cat > "$job_dir/job.sh" <<JOB
set -euo pipefail
echo "[guest-image] finishing the packages' set-up"
dpkg --configure -a
echo "[guest-image] making the win32 prefix"
QUELMAR_WINEPREFIX=$quelmar_guest_prefix bash "$job_dir/scripts/wine-prefix.sh" win32 ||
  { tail -40 $(dirname "$quelmar_guest_prefix")/wineprefix.log; exit 1; }
test -f $quelmar_guest_prefix/.quelmar-ready
JOB
log "first boot of the guest: finishing the i386 packages and making the win32 prefix (about 2 minutes)"
quelmar_guest_writable=1 quelmar_guest_dir="$work" quelmar_guest_boot "$job_dir" "$job_dir/job.sh" "$job_dir/status" 1800 "$work/first-boot.log" ||
  fail "the guest's first boot"
rm -rf "$job_dir"
rm -rf "$dir"
mv "$work" "$dir"
touch "$dir/.done"
# Images of earlier recipes are never used again: 3 GB each.
for old in "$quelmar_guest_cache"/*/; do
  [ "${old%/}" = "$dir" ] || rm -rf "${old%/}"
done
log "guest image ready in $(( $(date +%s) - start )) s: $dir ($(du -sh --apparent-size "$dir/root.img" | cut -f1) image, $(du -sh "$dir/root.img" | cut -f1) on disk)"
