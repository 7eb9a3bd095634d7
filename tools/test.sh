#!/usr/bin/env bash
# Set-up, build and the whole test suite three times: a normal build, one with AddressSanitizer and
# UndefinedBehaviorSanitizer and one with ThreadSanitizer; then the fuzz targets (clang, libFuzzer
# with AddressSanitizer and UndefinedBehaviorSanitizer) for a minute each, side by side as far as
# the cores allow. Every stage runs even when an earlier one failed; the last line is the verdict
# over all of them, "N passed, N failed" (each ctest test and each fuzz target counts as one; a
# stage that fails without counting, such as a build, counts as one failure), and the status is
# non-zero when anything failed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh test
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4

source tools/test_verdict.sh

# build_stage TITLE DIR [cmake arguments...]: one build and its whole suite.
build_stage() {
  local title=$1 dir=$2 status=0
  shift 2
  echo "=== $title ==="
  mkdir -p "$dir"
  bash tools/build_and_test.sh "$dir" "$jobs" "$@" 2>&1 | tee "$dir/test-stage.log" || status=$?
  count_ctest "$dir/test-stage.log" "$status" "$title"
}

build_stage "normal build" build
build_stage "sanitizer build" build-sanitize -DQUORIX_SANITIZE=ON
build_stage "ThreadSanitizer build" build-tsan -DQUORIX_TSAN=ON

echo "=== fuzz build ==="
status=0
mkdir -p build-fuzz
{
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORIX_FUZZ=ON &&
    cmake --build build-fuzz -j "$jobs" &&
    FUZZ_SEED=1 bash tools/fuzz.sh build-fuzz 60 "$(nproc)"
} 2>&1 | tee build-fuzz/test-stage.log || status=$?
count_fuzz build-fuzz/test-stage.log "$status"

echo "=== verdict ==="
print_verdict
