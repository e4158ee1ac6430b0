#!/usr/bin/env bash
# Makes, once, the disk of the emulated x86-64 computer that runs the 32-bit product on
# machines whose processor cannot run 32-bit code: a Debian 12 guest from Debian's own
# packages (through this machine's configured Debian source), with 32-bit Wine, Xvfb, the
# CJK font, ctest and python3, and a win32 prefix already made by wine-prefix.sh inside
# the guest (wineboot takes minutes there, so never again per run). Cached in
# $QUELMAR_CACHE/guest/<hash of the recipe files>; a second run returns at once.
# The build runs in a private mount namespace, so the /dev, /proc and /sys it binds into
# the guest's root end with it however it ends; a half-made folder is deleted only by
# remove-tree.sh, which unmounts first and never crosses into a mount. Every step is
# bounded; a failing step prints its log's tail and names itself. The image is stamped
# done only when its first boot found every package installed and the fonts in place.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/guest.sh"
log() { printf '[guest-image] %s\n' "$*" >&2; }
dir="$quelmar_guest_dir"
[ -f "$dir/.done" ] && exit 0

if [ "${QUELMAR_GUEST_IMAGE_NS:-0}" != 1 ]; then
  if unshare -m --propagation private true 2>/dev/null; then
    QUELMAR_GUEST_IMAGE_NS=1 exec unshare -m --propagation private "$BASH" "$0" "$@"
  fi
  log "no private mount namespace can be made here: the build mounts in the machine's own (unmounted at its end, and before any delete)"
fi

mkdir -p "$quelmar_guest_cache"
# One builder at a time; a second one waits (bounded) and then finds the image made.
exec 9>"$quelmar_guest_cache/.lock"
lock_wait="${QUELMAR_GUEST_LOCK_SECONDS:-2400}"
if ! flock -w "$lock_wait" 9; then
  log "FAILED: another build of the guest image held $quelmar_guest_cache/.lock for $lock_wait s"
  exit 1
fi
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
run() {  # seconds what command...: bounded, its output in the log, the lock not inherited
  local seconds="$1" what="$2" rc=0; shift 2
  log "$what"
  timeout -k 30 "$seconds" "$@" >>"$steplog" 2>&1 9>&- || rc=$?
  case "$rc" in
    0) ;;
    124|137) fail "$what did not end within $seconds s" ;;
    *) fail "$what (exit status $rc)" ;;
  esac
}

export DEBIAN_FRONTEND=noninteractive
tools=(debootstrap qemu-system-x86 e2fsprogs)
for p in "${tools[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    log "installing ${tools[*]}"
    timeout -k 30 1200 apt-get install -y -qq --no-install-recommends "${tools[@]}" >/dev/null 9>&- || {
      log "FAILED: installing ${tools[*]} (did not end within 1200 s, or failed: see above)"; exit 1; }
    break
  fi
done

# The Debian source this machine's apt uses (bookworm, main), not a fixed address.
mirror="$(apt-get indextargets --format '$(TARGET_OF) $(CODENAME) $(SUITE) $(COMPONENT) $(REPO_URI)' |
  awk '$1 == "deb" && $2 == "bookworm" && $3 == "oldstable" && $4 == "main" { print $5; exit }')"
[ -z "$mirror" ] && mirror="$(apt-get indextargets --format '$(TARGET_OF) $(CODENAME) $(COMPONENT) $(REPO_URI)' |
  awk '$1 == "deb" && $2 == "bookworm" && $3 == "main" { print $4; exit }')"
[ -n "$mirror" ] || { log "FAILED: no Debian bookworm main source in this machine's apt configuration"; exit 1; }

# A half-made folder of any recipe is a killed build's (this lock is held by every build):
# removed without crossing into whatever that build left mounted.
# Its processes (a killed build's children go on in its mount namespace) end first.
for stale in "$quelmar_guest_cache"/*.tmp; do
  [ -e "$stale" ] || continue
  log "removing the half-made $stale"
  if [ -s "$stale/mount-namespace" ]; then
    ns="$(cat "$stale/mount-namespace")"
    for p in /proc/[0-9]*; do
      [ "$(readlink "$p/ns/mnt" 2>/dev/null)" = "$ns" ] && [ "${p#/proc/}" != $$ ] && kill -KILL "${p#/proc/}" 2>/dev/null || true
    done
  fi
  "$here/remove-tree.sh" "$stale" || { log "FAILED: cannot remove the half-made $stale safely"; exit 1; }
done
mkdir -p "$work"
[ "${QUELMAR_GUEST_IMAGE_NS:-0}" = 1 ] && readlink /proc/self/ns/mnt > "$work/mount-namespace"
: > "$steplog"
log "making the guest image in $dir from $mirror (about 5 minutes on an idle machine; log: $steplog)"
run 1800 "debootstrap (Debian 12, minimal)" \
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
guest=(chroot "$rootfs" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8
  DEBIAN_FRONTEND=noninteractive)
run 1200 "the guest's kernel" "${guest[@]}" apt-get install -y -qq --no-install-recommends linux-image-amd64
run 60 "adding the i386 architecture" "${guest[@]}" dpkg --add-architecture i386
run 600 "apt-get update in the guest" "${guest[@]}" apt-get update -qq
packages=("${quelmar_guest_packages[@]}")
# The i386 packages' post-install scripts cannot run on this processor; the guest's first
# boot below finishes them (dpkg --configure -a) on its emulated one. So a failing install
# here is taken for that only when every package arrived unpacked; the first boot checks
# that each is then installed.
log "installing in the guest: ${packages[*]}"
install_rc=0
timeout -k 30 1800 "${guest[@]}" apt-get install -y -qq --no-install-recommends "${packages[@]}" \
  >>"$steplog" 2>&1 9>&- || install_rc=$?
case "$install_rc" in
  0) ;;
  124|137) fail "installing the guest's packages did not end within 1800 s" ;;
  *)
    missing=()
    for p in "${packages[@]}"; do
      state="$("${guest[@]}" dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null || true)"
      # i: to be installed; U: unpacked, F: half-configured, i: installed (the second letter)
      case "$state" in i[UFi]*) ;; *) missing+=("$p (${state:-unknown})") ;; esac
    done
    [ "${#missing[@]}" -eq 0 ] || fail "installing in the guest (exit status $install_rc): not unpacked: ${missing[*]}"
    log "some post-install scripts did not run here; the first boot finishes them"
    ;;
esac
run 300 "apt-get clean in the guest" "${guest[@]}" apt-get clean
rm -rf "$rootfs"/var/lib/apt/lists/*
cleanup
mounted=()
trap - EXIT

mkdir -p "$rootfs/opt/quelmar"
install -m 755 "$here/guest-init.sh" "$rootfs/opt/quelmar/guest-init"
printf '127.0.0.1\tlocalhost quelmar-guest\n::1\tlocalhost\n' > "$rootfs/etc/hosts"
echo quelmar-guest > "$rootfs/etc/hostname"
kernel="$(ls "$rootfs"/boot/vmlinuz-* | sort -V | tail -1)"
initrd="$(ls "$rootfs"/boot/initrd.img-* | sort -V | tail -1)"
[ -f "$kernel" ] && [ -f "$initrd" ] || fail "no kernel and initramfs in the guest's /boot"
cp "$kernel" "$work/vmlinuz"
cp "$initrd" "$work/initrd.img"
run 600 "making the ext4 image (mkfs.ext4 -d)" mkfs.ext4 -F -q -L quelmar -d "$rootfs" "$work/root.img" 6G
"$here/remove-tree.sh" "$rootfs" || fail "removing the guest's root folder after making the image"

# The first boot: finish the i386 packages and make the win32 prefix, in the image itself;
# then check that the image is whole before it is stamped done.
job_dir="$work/job"
mkdir -p "$job_dir/scripts"
cp "$here/wine-prefix.sh" "$here/wine-env.sh" "$job_dir/scripts/"
cat > "$job_dir/job.sh" <<JOB
set -euo pipefail
echo "[guest-image] finishing the packages' set-up"
dpkg --configure -a
echo "[guest-image] checking that every package of the recipe is installed"
bad=()
for p in ${packages[*]}; do
  state="\$(dpkg-query -W -f='\${db:Status-Abbrev}' "\$p" 2>/dev/null || true)"
  [ "\$state" = "ii " ] || bad+=("\$p (\${state:-not known})")
done
[ "\${#bad[@]}" -eq 0 ] || { echo "[guest-image] FAILED: not installed: \${bad[*]}"; exit 1; }
audit="\$(dpkg --audit 2>&1)"
[ -z "\$audit" ] || { echo "[guest-image] FAILED: dpkg --audit reports packages half-done:"; echo "\$audit"; exit 1; }
for f in ${quelmar_guest_fonts[*]}; do
  [ -s "\$f" ] || { echo "[guest-image] FAILED: the font \$f is missing"; exit 1; }
done
echo "[guest-image] making the win32 prefix"
QUELMAR_WINEPREFIX=$quelmar_guest_prefix bash "$job_dir/scripts/wine-prefix.sh" win32 ||
  { tail -40 $(dirname "$quelmar_guest_prefix")/wineprefix.log; exit 1; }
test -f $quelmar_guest_prefix/.quelmar-ready
test -s $quelmar_guest_prefix/drive_c/windows/Fonts/marlett.ttf ||
  { echo "[guest-image] FAILED: the prefix has no Marlett font"; exit 1; }
JOB
log "first boot of the guest: finishing the i386 packages and making the win32 prefix (about 2 minutes)"
quelmar_guest_writable=1 quelmar_guest_dir="$work" quelmar_guest_boot "$job_dir" "$job_dir/job.sh" "$job_dir/status" 1800 "$work/first-boot.log" 9>&- ||
  fail "the guest's first boot"
"$here/remove-tree.sh" "$job_dir" "$dir" || fail "removing the job folder and any earlier $dir"
mv "$work" "$dir"
touch "$dir/in-use.lock" "$dir/.done"

# Other trees on this machine may use images of other recipes: the newest few are kept
# (by their last use), older ones are deleted unless a guest is running on one now.
kept=1
while read -r _ old; do
  [ "$old" = "$dir" ] && continue
  if [ "$kept" -lt "$quelmar_guest_keep" ]; then kept=$((kept + 1)); continue; fi
  if ( exec 7>>"$old/in-use.lock"; flock -n -x 7 || exit 1; "$here/remove-tree.sh" "$old" ); then
    log "deleted the older image $old"
  else
    log "kept the older image $old: in use"
  fi
done < <(for done_file in "$quelmar_guest_cache"/*/.done; do
           [ -f "$done_file" ] || continue
           old="${done_file%/.done}"
           used="$old/in-use.lock"; [ -f "$used" ] || used="$done_file"
           printf '%s %s\n' "$(stat -c %Y "$used")" "$old"
         done | sort -rn)
log "guest image ready in $(( $(date +%s) - start )) s: $dir ($(du -sh --apparent-size "$dir/root.img" | cut -f1) image, $(du -sh "$dir/root.img" | cut -f1) on disk)"
