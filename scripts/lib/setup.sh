#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian machine. Idempotent and quiet:
# nothing is fetched when every package is already there. Only the machine's own architecture is
# used (the i686 cross compiler, qemu-user and the emulated 32-bit PC's tools are amd64 packages; the
# PC's own i386 packages go into its image only): no i386 package is ever installed (wine32:i386 would make the wine launcher pick its 32-bit
# loader, which this kernel cannot run, for every program), even where i386 has been enabled.
set -euo pipefail

packages=(
  cmake g++ make googletest
  g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686
  wine wine64 fonts-wine xvfb xauth x11-utils xdotool imagemagick
  fonts-noto-cjk locales libcap2-bin iproute2 util-linux python3
  clang libclang-rt-14-dev unzip librapidcheck-dev
  g++-i686-linux-gnu libc6-i386 qemu-user-static
  qemu-system-x86 qemu-utils debootstrap e2fsprogs
)

arch=$(dpkg --print-architecture)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p:$arch" 2>/dev/null | grep -q "install ok installed" ||
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get -o APT::Architectures="$arch" update -qq >/dev/null
  apt-get -o APT::Architectures="$arch" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
if dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "install ok installed"; then
  echo "setup: wine32:i386 is installed, and the wine launcher then runs every program with its 32-bit" \
    "loader, which this kernel refuses; remove it (apt-get remove wine32:i386 libwine:i386)" >&2
fi

# Wine picks its locale from LC_ALL; the host must have the locales the tests use.
need_locale=0
for l in zh_CN.utf8 en_US.utf8; do
  locale -a 2>/dev/null | grep -qx "$l" || need_locale=1
done
if ((need_locale)); then
  sed -i -E 's/^# *(zh_CN\.UTF-8 UTF-8)/\1/; s/^# *(en_US\.UTF-8 UTF-8)/\1/' /etc/locale.gen
  grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' >>/etc/locale.gen
  grep -q '^en_US.UTF-8 UTF-8' /etc/locale.gen || echo 'en_US.UTF-8 UTF-8' >>/etc/locale.gen
  locale-gen >/dev/null
fi
