#!/usr/bin/env bash
# Installs the package as a user does (apt install ./sumvane_….deb) into a throw-away Debian 12
# root made by debootstrap from Debian's archive, starts the program from its desktop entry's
# Exec line in Xvfb, opens its manual page, then purges it and checks that no file of it is
# left and that nothing else in the root changed. Needs root; the root and its mounts are
# removed on every exit. With VERDICT, the root is made first, and then the check waits until
# that file says "ok" (DEB is built meanwhile) or something else (it ends at once).
#   install_purge.sh DEB [VERDICT]
set -euo pipefail
deb=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
verdict=${2:-}
test_name=package
harness=$(cd "$(dirname "$0")/../harness" && pwd)/xsession.py
# The X server (with openbox) runs from the start, this script inside its session (run again from
# the first line, by the harness); the program comes to it once it is installed.
if [ -z "${XSESSION_WORK:-}" ]; then
  exec /usr/bin/python3 "$harness" run -- "$0" "$@"
fi
work=$XSESSION_WORK
fail() {
  echo "$test_name: $*" >&2
  exit 1
}
scratch=$(mktemp -d)
root=$scratch/root

# Mounts under the root go before the folder does; rm stays on this file system, so that a
# mount that would not go cannot take the host's files with it.
teardown() {
  [ -z "${app:-}" ] || kill "$app" 2>/dev/null || true
  local mount
  for mount in $(awk -v root="$root" 'index($2, root) == 1 {print $2}' /proc/mounts | sort -r); do
    umount "$mount" 2>/dev/null || umount -l "$mount" || true
  done
  if awk -v root="$root" 'index($2, root) == 1 {found = 1} END {exit !found}' /proc/mounts; then
    echo "$test_name: left $scratch in place: something is still mounted under it" >&2
  else
    rm -rf --one-file-system "$scratch"
  fi
}
trap teardown EXIT

# A command in the root, with a clean environment and bounded in time ($limit seconds, 300
# unless set).
in_root() {
  timeout "${limit:-300}" chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}

# Every path in the root, but for the package manager's own records and caches and the
# kernel's file systems.
snapshot() {
  (cd "$root" && find . -xdev \( -path ./proc -o -path ./dev -o -path ./sys -o -path ./tmp -o \
    -path ./run -o -path ./var/cache -o -path ./var/log -o -path ./var/lib/apt -o \
    -path ./var/lib/dpkg \) -prune -o -print | LC_ALL=C sort) >"$1"
}

# The mirror the host's apt uses, else Debian's own.
mirror=$( (sed -n 's/^URIs: *\(http[^ ]*\/debian\)\/\?$/\1/p; s/^deb  *\(http[^ ]*\/debian\)\/\?  *bookworm .*/\1/p' \
  /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list 2>/dev/null ||
  true) | sed -n 1p)
mirror=${mirror:-http://deb.debian.org/debian}
started=$SECONDS
timeout 1200 debootstrap --variant=minbase --include=man-db bookworm "$root" "$mirror" \
  >"$work/debootstrap.log" 2>&1 || fail "debootstrap from $mirror failed"
echo "package: a Debian 12 root from $mirror in $((SECONDS - started)) s"

if [ -n "$verdict" ]; then
  for _ in $(seq 1800); do [ -s "$verdict" ] && break; sleep 1; done  # a poll: the build's end
  [ "$(cat "$verdict" 2>/dev/null)" = ok ] || exit 1
fi

mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/"
package=/tmp/$(basename "$deb")

# The first install brings the dependencies; the root without the package, but with them, is
# what a purge has to return to.
started=$SECONDS
limit=900 in_root apt-get install -y -q --no-install-recommends "$package" >"$work/apt.log" 2>&1 ||
  fail "installing with its dependencies failed"
echo "package: $(grep -o '[0-9]* newly installed' "$work/apt.log") in $((SECONDS - started)) s"
in_root apt-get purge -y -q sumvane >>"$work/apt.log" 2>&1 || fail "the first purge failed"
snapshot "$work/before"

in_root apt install -y -q --no-install-recommends "$package" >>"$work/apt.log" 2>&1 ||
  fail "apt install $package failed"
in_root dpkg-query -L sumvane >"$work/files"
grep -qx /usr/bin/sumvane "$work/files" || fail "the installed package has no /usr/bin/sumvane"

# As a launcher does: the Exec line of the installed entry, its field codes dropped.
entry=$root/usr/share/applications/org.example.sumvane.desktop
exec_line=$(sed -n 's/^Exec=//p' "$entry" | sed 's/ *%[fFuUdDnNickvm]//g')
[ -n "$exec_line" ] || fail "the desktop entry has no Exec line"
# The program reaches the host's Xvfb over its abstract socket, which a chroot does not hide.
chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME=/root DISPLAY="$DISPLAY" \
  /bin/sh -c "exec $exec_line" >"$work/program.log" 2>&1 &
app=$!
window=$(/usr/bin/python3 "$harness" window '^Sumvane! 2\.0 Build 070208') ||
  fail "the installed program's window did not appear"
# Closed as its close button does (openbox sends WM_DELETE_WINDOW on alt+F4); the program then
# ends with exit code 0 within 5 s. On a loaded machine openbox now and then takes the synthetic
# keys for ordinary key presses: a window still shown 2 s later is closed through the window
# manager's close request (as a task bar does).
shown() { kill -0 "$app" 2>/dev/null && [[ $(xwininfo -id "$window" 2>/dev/null) == *IsViewable* ]]; }
xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4
for _ in $(seq 20); do shown || break; sleep 0.1; done
if shown; then
  echo "$test_name: window $window still shown 2 s after alt+F4; closing it through openbox" >&2
  wmctrl -i -c "$window"
fi
for _ in $(seq 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
! kill -0 "$app" 2>/dev/null || fail "the installed program still runs 5 s after its window was closed"
exit_code=0
wait "$app" || exit_code=$?
[ "$exit_code" = 0 ] || fail "exit code $exit_code after closing the installed program"
echo "package: the installed program started from its desktop entry ($exec_line) and closed"

in_root env MAN_DISABLE_SECCOMP=1 man -P cat sumvane >"$work/man.txt" 2>"$work/man.log" ||
  fail "man sumvane failed"
grep -q 'sumvane - drag-and-drop MD5 digests' "$work/man.txt" || fail "the manual page did not open"

in_root apt-get purge -y -q sumvane >>"$work/apt.log" 2>&1 || fail "apt purge sumvane failed"
snapshot "$work/after"
while read -r path; do
  [ "$path" = /. ] && continue
  grep -qxF ".$path" "$work/before" || [ ! -e "$root$path" ] || fail "the purge left $path"
done <"$work/files"
! ls "$root"/var/lib/dpkg/info/sumvane.* >/dev/null 2>&1 || fail "the purge left dpkg's records"
diff "$work/before" "$work/after" >"$work/changed.log" ||
  fail "installing, running and purging changed the root: $(head -n 20 "$work/changed.log")"
echo "package: apt purge left no file of the package, and the root as it was"
