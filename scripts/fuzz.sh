#!/usr/bin/env bash
# Builds the libFuzzer targets into build-fuzz/ with clang++ and runs each
# for the given number of seconds (default 5), starting from the seed corpus
# in tests/fuzz/corpus/. New inputs go to a temporary folder, or to the
# folder named by KX_FUZZ_KEEP (one subfolder per target). Stops at the first
# target that finds a fault, leaving the input that shows it in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}
scripts/build.sh build-fuzz -DKX_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

found=${KX_FUZZ_KEEP:-$(mktemp -d)}
[[ -n "${KX_FUZZ_KEEP:-}" ]] || trap 'rm -rf "$found"' EXIT
for target in request_head url_path validators program_head upload_multipart tls_records; do
  mkdir -p "$found/$target"
  log="$found/$target.log"
  if ! build-fuzz/bin/fuzz_$target -max_total_time="$seconds" -artifact_prefix=build-fuzz/"$target"- \
      "$found/$target" tests/fuzz/corpus/$target >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "fuzz_$target found a fault; its input is in build-fuzz/$target-*" >&2
    exit 1
  fi
  echo "fuzz_$target: $(grep -E '^Done' "$log")"
done
