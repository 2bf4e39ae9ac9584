#!/usr/bin/env bash
# Installs what is needed, checks the layout of the code, builds, checks the
# names, and runs the whole test suite twice: on the normal build, then on a
# build with AddressSanitizer and UndefinedBehaviorSanitizer; then each fuzz
# target for a few seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/check_format.sh

run_tests() {
  (cd "$1" && ctest --output-on-failure -j2 --timeout 120)
}

# Tests on explicitly: scripts/run.sh configures build/ without them. No
# debug information: the tests need none, and it costs a fifth of the
# compile; the sanitizer build below keeps line tables for its reports.
scripts/build.sh build -DKX_TESTS=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g0 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g0 -DNDEBUG"
# The names are checked while the tests run: the tests mostly wait on
# sockets and timers, and the check wants the processor.
scripts/check_names.py build &
names=$!
run_tests build
wait "$names"
# -O1 and line tables only: the usual sanitizer build, and it compiles in
# about half the time of -O2 with full debug information. Without the Qt
# programs: their windows are thin views over the plain classes, which this
# build tests, and what the sanitizers would find under them is Qt's and the
# X libraries' own (their tests already run without leak detection).
scripts/build.sh build-asan -DKX_SANITIZE=ON -DKX_TESTS=ON -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_tests build-asan
scripts/fuzz.sh 5
