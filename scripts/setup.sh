#!/usr/bin/env bash
# Installs what the build, the tests and the benchmarks need on Debian 12.
# Quiet and quick when everything is already there; runs as root (or via sudo).
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev libssl-dev libx11-dev libxdamage-dev libxtst-dev
  python3
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins
  xvfb xdotool x11-utils xclip openbox xauth wmctrl xfwm4 dbus-daemon libxcb1-dev
  fonts-wqy-microhei fonts-arphic-gbsn00lp locales strace imagemagick
  clang-14 libclang-rt-14-dev
  # Desktop integration: the X11 calls of the clipboard hand-over, a Wayland compositor with
  # XWayland, the Debian package's tools, a screen reader's bus, and dbus-x11 (which makes an
  # unguarded program start a bus of its own).
  libxcb1-dev weston xwayland qt6-wayland
  dpkg-dev file lintian desktop-file-utils appstream
  debhelper devscripts debootstrap git
  dbus dbus-x11 at-spi2-core python3-pyatspi
  # The window managers of KDE Plasma and GNOME, for the real-window tests (KWin draws no
  # frames without its Breeze decoration).
  kwin-x11 kwin-style-breeze mutter gnome-shell
  # Two monitors that every window manager sees (Xorg's dummy driver, laid out with xrandr),
  # GNOME's Wayland session with its remote-desktop input (PipeWire, python3-dbus), and the
  # session tests written for pytest.
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
  pipewire wireplumber python3-dbus python3-gi python3-pytest
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  as_root apt-get -o DPkg::Lock::Timeout=600 update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

# Locales for the narrow-text tests: a double-byte code page and UTF-8.
have_locales=$(locale -a 2>/dev/null | tr '[:upper:]' '[:lower:]')
for wanted in zh_CN:GBK:zh_CN.GBK zh_CN:GB18030:zh_CN.GB18030 zh_CN:UTF-8:zh_CN.UTF-8; do
  IFS=: read -r input charset name <<<"$wanted"
  lower=$(echo "$name" | tr '[:upper:]' '[:lower:]' | sed 's/utf-8/utf8/')
  if ! grep -qx "$lower" <<<"$have_locales"; then
    echo "setup: generating locale $name"
    as_root localedef -i "$input" -f "$charset" "$name" 2>/dev/null || true
  fi
done
