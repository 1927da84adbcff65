#!/usr/bin/env bash
# Installs what is missing on Debian 12, quietly and quickly when everything is already there;
# runs as root (or via sudo).
#   setup.sh --program   what building and running the program needs (scripts/run.sh)
#   setup.sh [--tests]   that and what the tests, the benchmarks and the package need
set -euo pipefail

# The compiler, CMake, Qt with its X11 platform plugin (the program links Xlib and xcb itself),
# and the Song face the windows are laid out for.
program_packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libx11-dev libxcb1-dev
  fonts-arphic-gbsn00lp
)
# Where there is no display, scripts/run.sh starts the program on Xvfb under openbox.
headless_packages=(xvfb openbox)

test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev libssl-dev libxdamage-dev libxtst-dev
  python3
  xvfb xdotool x11-utils xclip openbox xauth wmctrl xfwm4 dbus-daemon
  fonts-wqy-microhei locales strace imagemagick
  clang-14 libclang-rt-14-dev
  # Desktop integration: a Wayland compositor with XWayland, the Debian package's tools, a
  # screen reader's bus, and dbus-x11 (which makes an unguarded program start a bus of its own).
  weston xwayland qt6-wayland
  dpkg-dev file lintian desktop-file-utils appstream
  debhelper devscripts debootstrap git
  dbus dbus-x11 at-spi2-core python3-pyatspi python3-pytest
  # The window managers of KDE Plasma and GNOME, for the real-window tests (KWin draws no
  # frames without its Breeze decoration), and Plasma's Wayland compositor with XWayland.
  kwin-x11 kwin-style-breeze mutter gnome-shell kwin-wayland
  # A faulty file system of the tests' own (FUSE).
  libfuse3-dev fuse3
  # Two monitors that every window manager sees (Xorg's dummy driver, laid out with xrandr),
  # GNOME's Wayland session with its remote-desktop input (PipeWire, python3-dbus).
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
  pipewire wireplumber python3-dbus python3-gi
  # Launchers and file managers: GIO's (gio launch, as GNOME Files, Nemo and Thunar open files
  # with a program), Dolphin for its service menu, GNOME Files for its extension and the
  # extension's Python bindings.
  libglib2.0-bin dolphin nautilus python3-nautilus
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing() {
  local p missing=()
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "setup: installing ${missing[*]}"
  as_root apt-get -o DPkg::Lock::Timeout=600 update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
}

# Locales for the narrow-text tests: a double-byte code page and UTF-8.
generate_test_locales() {
  local have_locales wanted input charset name lower
  have_locales=$(locale -a 2>/dev/null | tr '[:upper:]' '[:lower:]')
  for wanted in zh_CN:GBK:zh_CN.GBK zh_CN:GB18030:zh_CN.GB18030 zh_CN:UTF-8:zh_CN.UTF-8; do
    IFS=: read -r input charset name <<<"$wanted"
    lower=$(echo "$name" | tr '[:upper:]' '[:lower:]' | sed 's/utf-8/utf8/')
    if ! grep -qx "$lower" <<<"$have_locales"; then
      echo "setup: generating locale $name"
      as_root localedef -i "$input" -f "$charset" "$name" 2>/dev/null || true
    fi
  done
}

case "${1:---tests}" in
  --program)
    wanted=("${program_packages[@]}")
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
      wanted+=("${headless_packages[@]}")
    elif [ -z "${DISPLAY:-}" ]; then
      wanted+=(qt6-wayland)  # a Wayland session without XWayland
    fi
    install_missing "${wanted[@]}"
    ;;
  --tests)
    install_missing "${program_packages[@]}" "${test_packages[@]}"
    generate_test_locales
    ;;
  *)
    echo "usage: $0 [--program | --tests]" >&2
    exit 2
    ;;
esac
