#!/usr/bin/env bash
# A header in a library's private/ folder (platform/desktop/private/X11Properties.h) is that
# library's own: every library's include root is the tree's root, so the compiler would let any
# file include it, and this check is what keeps it inside. Fails, naming each offending include,
# when a file outside the folder that holds private/ includes a header from it.
set -euo pipefail
root=$1
cd "$root"
status=0
while IFS=: read -r file _ include; do
  header=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$include")
  library=${header%%/private/*}
  if [[ $file != "$library"/* ]]; then
    echo "$file includes $header, which belongs to $library/"
    status=1
  fi
done < <(grep -rnE --include='*.cpp' --include='*.h' '^[[:space:]]*#[[:space:]]*include "[^"]*/private/' \
           --exclude-dir='build*' --exclude-dir=.git --exclude-dir=obj-\* --exclude-dir=debian . |
         sed 's|^\./||')
checked=$(find . -path ./.git -prune -o -path './build*' -prune -o -path '*/private/*.h' -print | wc -l)
if [[ $checked -eq 0 ]]; then
  echo "no private/ header found under $root: the check would prove nothing"
  exit 1
fi
exit $status
