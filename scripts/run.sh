#!/usr/bin/env bash
# Sets up, builds and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh build
echo "The windows are not built yet: this builds the digest engine and its tests only."
