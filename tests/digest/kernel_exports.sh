#!/usr/bin/env bash
# Fails unless the object files export exactly one symbol, the named kernel: anything else they
# define with external linkage (an inline function, a template, a table) was compiled with the
# kernel's wider instructions and could be picked by the linker for code that runs on every CPU.
# Usage: kernel_exports.sh NM KERNEL_SYMBOL OBJECT...
set -euo pipefail
nm=$1 kernel=$2
shift 2
exports=$("$nm" --defined-only --extern-only --format=posix "$@" | awk 'NF >= 2 && $1 !~ /:$/ {print $1}' | sort -u)
echo "exported: ${exports:-(none)}"
if [[ $exports != "$kernel" ]]; then
  echo "expected only $kernel" >&2
  exit 1
fi
