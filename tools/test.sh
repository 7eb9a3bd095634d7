#!/usr/bin/env bash
# Set-up, build and the whole test suite three times: a normal build, one with AddressSanitizer and
# UndefinedBehaviorSanitizer and one with ThreadSanitizer; then the fuzz targets (clang, libFuzzer
# with AddressSanitizer and UndefinedBehaviorSanitizer) for a minute each, side by side as far as
# the cores allow.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh test
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4
echo "=== normal build ==="
bash tools/build_and_test.sh build "$jobs"
echo "=== sanitizer build ==="
bash tools/build_and_test.sh build-sanitize "$jobs" -DQUORIX_SANITIZE=ON
echo "=== ThreadSanitizer build ==="
bash tools/build_and_test.sh build-tsan "$jobs" -DQUORIX_TSAN=ON
echo "=== fuzz build ==="
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORIX_FUZZ=ON
cmake --build build-fuzz -j "$jobs"
FUZZ_SEED=1 bash tools/fuzz.sh build-fuzz 60 "$(nproc)"
