#!/usr/bin/env bash
# Builds the Debian package as a packager does (dpkg-buildpackage -us -uc -b, from a copy of the
# source tree in a scratch folder, so that nothing lands beside the tree), then checks the
# hardening of the built program, lintian's verdict on the .deb, .changes and .buildinfo, the
# desktop entry and the AppStream metainfo. As root it also installs, starts and purges the
# package in a throw-away Debian 12 root (install_purge.sh, which makes that root while the
# package builds); otherwise that part is skipped.
#   package.sh SOURCE_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
test_name=package
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
deb=$work/sumvane_2.0_amd64.deb
verdict=$work/verdict
install_check=
# The install check is told to give up (if it has not been told to go on) and waited for, so
# that its root is gone before this test ends.
finish() {
  if [ -n "$install_check" ]; then
    [ -s "$verdict" ] || echo failed >"$verdict"
    wait "$install_check" || true
  fi
  rm -rf "$work"
}
trap finish EXIT
if [ "$(id -u)" -eq 0 ]; then
  "$here/install_purge.sh" "$deb" "$verdict" &
  install_check=$!
fi
fail() {
  echo "$test_name: $*" >&2
  for log in "$work"/*.log; do [ -s "$log" ] && { echo "--- $log" >&2; tail -n 30 "$log" >&2; }; done
  exit 1
}

# The tree as committed plus what is new and not ignored: no build folders.
mkdir "$work/sumvane"
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$source_dir/$f" ] && printf '%s\0' "$f"; done |
    tar -C "$source_dir" --null -T - -cf - | tar -C "$work/sumvane" -xf -
else
  tar -C "$source_dir" --exclude='./build*' --exclude=./Testing -cf - . | tar -C "$work/sumvane" -xf -
fi

started=$SECONDS
(cd "$work/sumvane" && DEB_BUILD_OPTIONS="parallel=$(nproc)" \
  timeout 1200 dpkg-buildpackage -us -uc -b >"$work/build.log" 2>&1) || fail "dpkg-buildpackage failed"
[ -f "$deb" ] || fail "no $(basename "$deb")"
echo "package: dpkg-buildpackage made $(cd "$work" && echo *.deb *.changes *.buildinfo) in $((SECONDS - started)) s"

depends=$(dpkg-deb -f "$deb" Depends)
for wanted in fonts-arphic-gbsn00lp qt6-qpa-plugins libqt6widgets6 libc6; do
  [[ "$depends" == *"$wanted"* ]] || fail "Depends lacks $wanted: $depends"
done

# What the package holds, and nothing else.
dpkg-deb -x "$deb" "$work/root"
contents=$(cd "$work/root" && find . -type f | LC_ALL=C sort)
expected="./usr/bin/sumvane
./usr/share/applications/org.example.sumvane.desktop
./usr/share/doc/sumvane/changelog.gz
./usr/share/doc/sumvane/copyright
./usr/share/icons/hicolor/scalable/apps/sumvane.svg
./usr/share/man/man1/sumvane.1.gz
./usr/share/metainfo/org.example.sumvane.metainfo.xml"
[ "$contents" = "$expected" ] || fail "the package holds: $contents"

# Hardening, from the binary itself: a position-independent executable, full RELRO (a RELRO
# segment and immediate binding), the stack protector.
program=$work/root/usr/bin/sumvane
readelf -hW "$program" | grep -q 'Type: *DYN' || fail "not a position-independent executable"
readelf -lW "$program" | grep -q GNU_RELRO || fail "no RELRO segment"
readelf -dW "$program" | grep -q 'FLAGS.*BIND_NOW' || fail "no immediate binding (-z now)"
hardening-check --nofortify --nocfprotection "$program" >"$work/hardening.log" 2>&1 ||
  fail "hardening-check failed"
for feature in 'Position Independent Executable' 'Stack protected' 'Read-only relocations' \
  'Immediate binding'; do
  grep -q "$feature: yes" "$work/hardening.log" || fail "hardening-check: $feature is not yes"
done
# hardening-check sees fortification only where a call's object size was known at compile time,
# so fortify is checked on the compile commands: every compile of the program had it.
commands=$(ls "$work"/sumvane/obj-*/compile_commands.json) || fail "no compile commands"
python3 - "$commands" <<'EOF' || fail "a compile command lacks hardening flags"
import json, re, sys
commands = json.load(open(sys.argv[1]))
assert commands, "no compile commands"
for entry in commands:
    command = entry.get("command") or " ".join(entry["arguments"])
    for flag in (r"-D_FORTIFY_SOURCE=[2-9]\b", r"-fstack-protector-strong\b", r"-O[1-3s]\b"):
        if not re.search(flag, command):
            sys.exit(f"{entry['file']}: no {flag}")
print(f"package: -D_FORTIFY_SOURCE on all {len(commands)} compile commands")
EOF

# lintian on everything the build made: no error, no warning, and no other tag than those the
# README explains.
explained=(
  # Every fortifiable call in the program has an object size unknown at compile time, so none
  # became a checking variant; the compile commands above show that fortify was on.
  hardening-no-fortify-functions
)
timeout 300 lintian -I --pedantic --tag-display-limit 0 "$work"/sumvane_2.0_amd64.changes \
  >"$work/lintian.log" 2>&1 || fail "lintian failed"
grep -v 'running with root privileges' "$work/lintian.log" | sed 's/^/  lintian: /' || true
while read -r severity _ tag _; do
  case $severity in
    E: | W:) fail "lintian: $severity $tag" ;;
    I: | P: | X:)
      [[ " ${explained[*]} " == *" $tag "* ]] || fail "lintian: $tag is not explained in the README"
      ;;
  esac
done <"$work/lintian.log"

desktop-file-validate "$work/root/usr/share/applications/org.example.sumvane.desktop" ||
  fail "the desktop entry is not valid"
appstreamcli validate --pedantic --no-net "$work"/root/usr/share/metainfo/*.metainfo.xml \
  >"$work/appstream.log" 2>&1 || fail "the AppStream metainfo is not valid"
echo "package: hardened, lintian without errors or warnings, desktop entry and metainfo valid"

if [ -z "$install_check" ]; then
  echo "package: install and purge in a throw-away root skipped: that needs root"
  exit 77
fi
echo ok >"$verdict"
status=0
wait "$install_check" || status=$?
install_check=
exit "$status"
