#!/usr/bin/env bash
# Runs a test binary as an unprivileged user (nobody) when called as root, for tests that need
# file permissions to count: root reads any file. The binary is copied to a folder that user can
# reach, since the build folder may not be.
#   unprivileged.sh BINARY [ARGS...]
set -euo pipefail
binary=$1
shift
if [ "$(id -u)" -ne 0 ]; then exec "$binary" "$@"; fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cp "$binary" "$work/"
mkdir "$work/tmp"
chown 65534:65534 "$work/tmp"
cd "$work"
setpriv --reuid=65534 --regid=65534 --clear-groups env TMPDIR="$work/tmp" \
  "$work/$(basename "$binary")" "$@"
