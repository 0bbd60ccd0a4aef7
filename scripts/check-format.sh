#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from what clang-format makes of it
# (.clang-format at the root). `scripts/check-format.sh --fix` formats them in place.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
if ! clang-format --dry-run --Werror "${files[@]}" 2>/tmp/brisko-format.$$; then
  grep -E '^[^ ].*: (warning|error):' /tmp/brisko-format.$$ | cut -d: -f1 | sort -u |
    sed 's/^/  not formatted: /' >&2
  rm -f /tmp/brisko-format.$$
  echo "Run scripts/check-format.sh --fix to format them." >&2
  exit 1
fi
rm -f /tmp/brisko-format.$$
echo "Formatting: every C++ file is as clang-format makes it."
