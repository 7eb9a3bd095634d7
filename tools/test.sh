#!/usr/bin/env bash
# Set-up, build and the whole test suite, twice: a normal build and one with AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh test
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4
echo "=== normal build ==="
bash tools/build_and_test.sh build "$jobs"
echo "=== sanitizer build ==="
bash tools/build_and_test.sh build-sanitize "$jobs" -DQUORIX_SANITIZE=ON
