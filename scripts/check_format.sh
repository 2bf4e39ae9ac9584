#!/usr/bin/env bash
# Fails when a C++ file of the checkout is not laid out as .clang-format
# says, naming each place. With --fix, lays the files out in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
# The version .clang-format is tuned to: another one lays some lines out
# differently.
format=clang-format-14

mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [[ "${1:-}" == "--fix" ]]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P 2 "$format" -i
  exit 0
fi
if ! printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P 2 "$format" --dry-run --Werror; then
  echo "check_format: the files above differ from .clang-format; scripts/check_format.sh --fix lays them out" >&2
  exit 1
fi
echo "check_format: ${#files[@]} files follow .clang-format"
