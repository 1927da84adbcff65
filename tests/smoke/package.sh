#!/usr/bin/env bash
# Builds the Debian package from the build folder as a packager would (cpack), checks it with
# lintian (no error allowed; warnings are printed), desktop-file-validate and appstreamcli, then
# extracts it and starts the packaged program in Xvfb until its window appears.
#   package.sh BUILD_DIR
set -euo pipefail
build=$1
test_name=package
work=$(mktemp -d)
source "$(dirname "$0")/xsession.sh"

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || fail "cpack failed"
deb=$(ls "$work"/out/*.deb)
echo "package: built $(basename "$deb")"

depends=$(dpkg-deb -f "$deb" Depends)
for wanted in fonts-arphic-gbsn00lp qt6-qpa-plugins libqt6widgets6 libc6; do
  [[ "$depends" == *"$wanted"* ]] || fail "Depends lacks $wanted: $depends"
done

lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || true
grep -v 'running with root privileges' "$work/lintian.log" | sed 's/^/  lintian: /' || true
! grep -q '^E:' "$work/lintian.log" || fail "lintian reported errors"

dpkg-deb -x "$deb" "$work/root"
[ -f "$work/root/usr/share/man/man1/sumvane.1.gz" ] || fail "no manual page"
[ -f "$work/root/usr/share/doc/sumvane/copyright" ] || fail "no copyright file"
desktop-file-validate "$work/root/usr/share/applications/sumvane.desktop" ||
  fail "the desktop entry is not valid"
appstreamcli validate --no-net "$work"/root/usr/share/metainfo/*.metainfo.xml >"$work/appstream.log" 2>&1 ||
  fail "the AppStream metainfo is not valid: $(cat "$work/appstream.log")"

start_x
"$work/root/usr/bin/sumvane" >"$work/program.log" 2>&1 &
app=$!
pids+=($app)
window=$(wait_window '^Sumvane! 2\.0 Build 070208') || fail "the packaged program's window did not appear"
close_window "$window"
wait_exit "$app" 50
[ "$exit_code" = 0 ] || fail "exit code $exit_code after closing"
echo "package: lintian without errors, desktop entry and metainfo valid, the packaged program ran"
