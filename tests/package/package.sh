#!/usr/bin/env bash
# Builds the Debian package as a packager does (dpkg-buildpackage -us -uc -b, from a copy of the
# source tree in a scratch folder, so that nothing lands beside the tree), then checks the
# hardening of the built program, lintian's verdict on the .deb, .changes and .buildinfo, the
# desktop entry, the file managers' entries and the AppStream metainfo. As root it also installs, starts and purges the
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
# GNOME Files' entry needs the Python bindings; a dark GNOME or Xfce theme reaches a Qt window
# only through the GTK platform theme; fcitx5 reaches it only through its Qt 6 module.
for field in "Recommends python3-nautilus qt6-gtk-platformtheme" \
  "Suggests fcitx5-frontend-qt6 qt6-wayland"; do
  read -r name wanted <<<"$field"
  held=$(dpkg-deb -f "$deb" "$name")
  for package in $wanted; do
    [[ ", $held," == *", $package,"* ]] || fail "$name lacks $package: $held"
  done
done

# What the package holds, and nothing else.
dpkg-deb -x "$deb" "$work/root"
contents=$(cd "$work/root" && find . -type f | LC_ALL=C sort)
expected="./usr/bin/sumvane
./usr/share/applications/org.example.sumvane.desktop
./usr/share/doc/sumvane/changelog.gz
./usr/share/doc/sumvane/copyright
./usr/share/file-manager/actions/org.example.sumvane-check.desktop
./usr/share/file-manager/actions/org.example.sumvane.desktop
./usr/share/icons/hicolor/scalable/apps/sumvane.svg
./usr/share/kio/servicemenus/org.example.sumvane.desktop
./usr/share/man/man1/sumvane.1.gz
./usr/share/metainfo/org.example.sumvane.metainfo.xml
./usr/share/nautilus-python/extensions/sumvane.py
./usr/share/nemo/actions/org.example.sumvane-check.nemo_action
./usr/share/nemo/actions/org.example.sumvane.nemo_action"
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
# The file managers' entries are key files of their own kinds (a KIO service, a Nemo action, a
# file-manager action), which desktop-file-validate does not take: each is read with GLib's
# key-file parser, as the file managers read them, for the keys each needs; the GNOME Files
# extension is compiled.
/usr/bin/python3 - "$work/root/usr/share" <<'EOF' || fail "a file manager's entry is not sound"
import sys
from gi.repository import GLib
share = sys.argv[1]
entries = {  # file: {group: {key: value}}
    "kio/servicemenus/org.example.sumvane.desktop": {
        "Desktop Entry": {"Type": "Service", "MimeType": "application/octet-stream;",
                          "Actions": "digest;"},
        "Desktop Action digest": {"Exec": "sumvane %F", "Icon": "sumvane"}},
    "nemo/actions/org.example.sumvane.nemo_action": {
        "Nemo Action": {"Exec": "sumvane %F", "Selection": "notnone", "Extensions": "nodirs;",
                        "Icon-Name": "sumvane"}},
    "file-manager/actions/org.example.sumvane.desktop": {
        "Desktop Entry": {"Type": "Action", "Profiles": "files;", "Icon": "sumvane"},
        "X-Action-Profile files": {"Exec": "sumvane %F", "MimeTypes": "all/allfiles;",
                                   "SelectionCount": ">0"}},
    # Verify: on checksum files, known by name (no shared MIME type for them in Debian 12).
    "nemo/actions/org.example.sumvane-check.nemo_action": {
        "Nemo Action": {"Exec": "sumvane --check %F", "Selection": "notnone",
                        "Extensions": ".md5;md5sums;", "Icon-Name": "sumvane"}},
    "file-manager/actions/org.example.sumvane-check.desktop": {
        "Desktop Entry": {"Type": "Action", "Profiles": "checksums;", "Icon": "sumvane"},
        "X-Action-Profile checksums": {"Exec": "sumvane --check %F", "Basenames": "*.md5;MD5SUMS;",
                                       "Matchcase": "false", "SelectionCount": ">0"}},
}
labelled = {"kio/servicemenus/org.example.sumvane.desktop": "Desktop Action digest",
            "nemo/actions/org.example.sumvane.nemo_action": "Nemo Action",
            "file-manager/actions/org.example.sumvane.desktop": "Desktop Entry",
            "nemo/actions/org.example.sumvane-check.nemo_action": "Nemo Action",
            "file-manager/actions/org.example.sumvane-check.desktop": "Desktop Entry"}
for name, groups in entries.items():
    keys = GLib.KeyFile()
    keys.load_from_file("%s/%s" % (share, name), GLib.KeyFileFlags.KEEP_TRANSLATIONS)
    for group, wanted in groups.items():
        for key, value in wanted.items():
            held = keys.get_value(group, key)
            assert held == value, "%s [%s] %s=%s, not %s" % (name, group, key, held, value)
    for locale in (None, "zh_CN"):
        label = keys.get_locale_string(labelled[name], "Name", locale)
        assert label and (locale is None or label != keys.get_string(labelled[name], "Name")), \
            "%s: no Name for %s" % (name, locale or "English")
extension = "%s/nautilus-python/extensions/sumvane.py" % share
compile(open(extension).read(), extension, "exec")
print("package: the file managers' entries hold their keys and labels; the extension compiles")
EOF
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
