#!/usr/bin/env bash
# Builds quorix, the simulated receiver and the tests into DIR and runs the whole test suite.
# Usage: tools/build_and_test.sh [DIR] [JOBS] [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
jobs=${2:-2}
shift $(( $# > 2 ? 2 : $# ))
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON "$@"
cmake --build "$dir" -j "$jobs"
ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 300
