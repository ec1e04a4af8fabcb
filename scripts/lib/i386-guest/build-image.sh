#!/usr/bin/env bash
# Builds the emulated 32-bit PC's disk image, or finds it built: Debian 12 for i386 (debootstrap; its
# second stage and the package installs run through qemu-user-static and binfmt_misc), the packages
# listed in ./packages, this folder's init, and a Wine prefix made on a first boot (./bake.sh).
# Nothing for i386 is installed on the host: the i386 packages go into the image's own root only.
#
# The image is kept in $CZ_I386_CACHE (default /var/cache/chenzhong-i386), in a folder named by a
# hash of this folder's files, so that a change of the recipe builds a new image; older images are
# removed once a new one is ready. Prints the image folder (vmlinuz, initrd, root.ext4) on stdout;
# progress goes to stderr and to build.log beside the image.
#   build-image.sh [--key]     (--key: print the folder the recipe leads to, and build nothing)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${CZ_I386_CACHE:-/var/cache/chenzhong-i386}
mirror=${CZ_DEBIAN_MIRROR:-http://deb.debian.org/debian}
key=$(cd "$here" && LC_ALL=C ls | LC_ALL=C sort | while read -r f; do printf '%s\n' "$f"; cat "$f"; done |
  sha256sum | cut -c1-16)
image=$cache/$key
if [ "${1:-}" = --key ]; then echo "$image"; exit 0; fi
if [ -f "$image/ready" ]; then echo "$image"; exit 0; fi

mkdir -p "$cache"
exec 9>"$cache/build.lock"
flock 9
if [ -f "$image/ready" ]; then echo "$image"; exit 0; fi

rm -rf --one-file-system "$image"
mkdir -p "$image"
log=$image/build.log
: >"$log"
t0=$SECONDS
note() { echo "i386 image: $(( SECONDS - t0 )) s: $*" | tee -a "$log" >&2; }

root=$image/root
unregister=
cleanup() {
  set +e
  for m in "$root/dev/pts" "$root/dev" "$root/proc" "$root/sys"; do
    mountpoint -q "$m" 2>/dev/null && umount -l "$m"
  done
  [ -n "$unregister" ] && echo -1 >/proc/sys/fs/binfmt_misc/qemu-i386
  [ -n "${I386_QEMU_PID:-}" ] && i386_stop
}
trap cleanup EXIT

# i386 programs run in the root through qemu-user; the registration is removed again at the end when
# this build made it. The F flag opens the emulator now, so that it works inside the chroot.
[ -e /proc/sys/fs/binfmt_misc/register ] || mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
if [ ! -e /proc/sys/fs/binfmt_misc/qemu-i386 ]; then
  printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' \
    >/proc/sys/fs/binfmt_misc/register
  unregister=1
fi

note "debootstrap (i386, minbase) from $mirror"
debootstrap --arch=i386 --variant=minbase bookworm "$root" "$mirror" >>"$log" 2>&1 ||
  { tail -n 30 "$log" >&2; exit 1; }

# Small: no documentation, manuals or message translations; no recommends.
cat >"$root/etc/dpkg/dpkg.cfg.d/slim" <<'CFG'
path-exclude=/usr/share/doc/*
path-exclude=/usr/share/man/*
path-exclude=/usr/share/info/*
path-exclude=/usr/share/locale/*
path-exclude=/usr/share/lintian/*
CFG
rm -rf "$root"/usr/share/doc/* "$root"/usr/share/man/* "$root"/usr/share/info/* "$root"/usr/share/locale/*
# An initramfs with only what the guest boots from: mkinitramfs's default (most modules) runs for
# many minutes under qemu-user.
mkdir -p "$root/etc/initramfs-tools/conf.d"
printf 'MODULES=list\nCOMPRESS=gzip\n' >"$root/etc/initramfs-tools/conf.d/cz.conf"
printf '%s\n' virtio_pci virtio_blk ext4 crc32c_generic 9pnet_virtio 9p >"$root/etc/initramfs-tools/modules"
# No services start in the root while it is being built.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"
printf 'zh_CN.UTF-8 UTF-8\nen_US.UTF-8 UTF-8\n' >"$root/etc/locale.gen"

mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mapfile -t packages < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$here/packages")
note "installing ${packages[*]}"
chroot "$root" /usr/bin/env DEBIAN_FRONTEND=noninteractive apt-get update -q >>"$log" 2>&1
chroot "$root" /usr/bin/env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
  -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold "${packages[@]}" >>"$log" 2>&1 ||
  { tail -n 30 "$log" >&2; exit 1; }
note "locales"
chroot "$root" locale-gen >>"$log" 2>&1
chroot "$root" apt-get clean
umount "$root/dev" "$root/proc"
rm -f "$root/usr/sbin/policy-rc.d"
rm -rf "$root"/var/lib/apt/lists/* "$root"/var/cache/apt/*.bin "$root"/var/tmp/mkinitramfs* \
  "$root"/var/cache/debconf/*-old "$root"/var/log/*.log
# Drivers for hardware the machine does not have.
kver=$(ls "$root/lib/modules" | head -n1)
for d in sound drivers/media drivers/gpu drivers/net/wireless drivers/infiniband drivers/staging \
  drivers/bluetooth drivers/isdn drivers/iio net/bluetooth net/wireless net/mac80211; do
  rm -rf "${root:?}/lib/modules/$kver/kernel/$d"
done
chroot "$root" depmod "$kver" >>"$log" 2>&1
install -m 755 "$here/init" "$root/sbin/cz-init"
cp "$root/boot/vmlinuz-$kver" "$image/vmlinuz"
cp "$root/boot/initrd.img-$kver" "$image/initrd"
rm -f "$root"/boot/initrd.img-* "$root"/boot/vmlinuz-*

note "file system image ($(du -sm "$root" | cut -f1) MB of files)"
truncate -s 4G "$image/root.ext4"
mkfs.ext4 -q -F -L cz-i386 -d "$root" "$image/root.ext4" >>"$log" 2>&1
rm -rf --one-file-system "$root"

note "first boot: the Wine prefix"
. "$here/../i386-machine.sh"
job=$image/bake
mkdir -p "$job"
cp "$here/bake.sh" "$job/job.sh"
set +e
i386_boot "$image" "$image/root.ext4" raw "$job" 1800
rc=$?
set -e
cat "$job/job.log" >>"$log" 2>/dev/null || true
if [ $rc -ne 0 ] || ! grep -q '^BAKED' "$job/job.log"; then
  note "the first boot failed (exit code $rc); see $job/console.log and $log"
  exit 1
fi
note "$(grep '^BAKED' "$job/job.log"); image $(du -sm "$image/root.ext4" | cut -f1) MB"
touch "$image/ready"
# Images of earlier recipes.
for old in "$cache"/*/; do
  old=${old%/}
  [ "$old" = "$image" ] || [[ ! "$(basename "$old")" =~ ^[0-9a-f]{16}$ ]] || rm -rf --one-file-system "$old"
done
note "ready"
echo "$image"
