#!/usr/bin/env bash
# Installs what is needed, builds, and runs the whole test suite twice: on
# the normal build, then on a build with AddressSanitizer and
# UndefinedBehaviorSanitizer; then each fuzz target for a few seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

run_suite() {
  local dir=$1
  shift
  scripts/build.sh "$dir" "$@"
  (cd "$dir" && ctest --output-on-failure -j2 --timeout 120)
}

# Tests on explicitly: scripts/run.sh configures build/ without them.
run_suite build -DKX_TESTS=ON
# -O1 and line tables only: the usual sanitizer build, and it compiles in
# about half the time of -O2 with full debug information.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build-asan -DKX_SANITIZE=ON -DKX_TESTS=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
scripts/fuzz.sh 5
