#!/usr/bin/env bash
# The closing line of tools/test.sh: the counts of ctest's summaries and of the fuzz targets, from
# logs as the stages write them, one table row per combination of stages.
# Usage: test_verdict_test.sh PATH/TO/tools/test_verdict.sh
set -euo pipefail
verdict_lib=$(readlink -f "${1:?usage: test_verdict_test.sh tools/test_verdict.sh}")
work=$(mktemp -d "${TMPDIR:-/tmp}/quorix-verdict.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# Logs as the stages leave them.
printf 'building...\n[1/2] ok\n100%% tests passed, 0 tests failed out of 12\n\nTotal Test time (real) =   1.00 sec\n' > all_pass.log
# A failing e2e script prints its own counts inside ctest's output; they do not count.
printf '3 passed, 0 failed\n100%% tests passed, 0 tests failed out of 4\n97%% tests passed, 3 tests failed out of 100\n\nThe following tests FAILED:\n\t 7 - a (Failed)\n' > three_fail.log
printf '100%% tests passed, 0 tests failed out of 10\n\nThe following tests did not run:\n\t  4 - e2e.x (Skipped)\n\t  5 - e2e.y (Skipped)\n\nTotal Test time (real) =   2.00 sec\n' > two_skipped.log
printf 'FAILED: src/quorix\nninja: build stopped: subcommand failed.\n' > build_failed.log
printf 'fuzz stream_type: 1200 executions in 60 s, cov: 10 ft: 20\nfuzz packs: FAULT (input in x); end of its log:\n==1==ERROR\nfuzz ring_buffer: ? executions in 60 s, \n' > fuzz_fault.log
printf 'fuzz stream_type: 1200 executions in 60 s, cov: 10 ft: 20\nfuzz packs: 99 executions in 60 s, cov: 1 ft: 2\n' > fuzz_ok.log
printf 'clang: error: no such file\n' > fuzz_build_failed.log

# Rows: stages (ctest:LOG:STATUS or fuzz:LOG:STATUS, comma-separated)|expected last line|expected status
rows=(
  "ctest:all_pass.log:0|12 passed, 0 failed|0"
  "ctest:three_fail.log:8|97 passed, 3 failed|1"
  "ctest:two_skipped.log:0|8 passed, 0 failed|0"
  "ctest:build_failed.log:1|0 passed, 1 failed|1"
  "ctest:all_pass.log:8|12 passed, 1 failed|1"
  "fuzz:fuzz_ok.log:0|2 passed, 0 failed|0"
  "fuzz:fuzz_fault.log:1|2 passed, 1 failed|1"
  "fuzz:fuzz_build_failed.log:1|0 passed, 1 failed|1"
  "ctest:all_pass.log:0,ctest:three_fail.log:8,ctest:two_skipped.log:0,fuzz:fuzz_ok.log:0|119 passed, 3 failed|1"
  "ctest:all_pass.log:0,ctest:all_pass.log:0,ctest:all_pass.log:0,fuzz:fuzz_ok.log:0|38 passed, 0 failed|0"
)
checks=0
for row in "${rows[@]}"; do
  IFS='|' read -r stages expected_line expected_status <<< "$row"
  status=0
  (
    source "$verdict_lib"
    IFS=',' read -ra list <<< "$stages"
    for stage in "${list[@]}"; do
      IFS=':' read -r kind log code <<< "$stage"
      if [ "$kind" = ctest ]; then count_ctest "$log" "$code" "$log"; else count_fuzz "$log" "$code"; fi
    done
    print_verdict
  ) > out.txt || status=$?
  last=$(tail -n 1 out.txt)
  [ "$last" = "$expected_line" ] || { echo "FAIL: $stages: last line '$last', expected '$expected_line'"; cat out.txt; exit 1; }
  [ "$status" -eq "$expected_status" ] || { echo "FAIL: $stages: status $status, expected $expected_status"; exit 1; }
  checks=$((checks + 1))
  echo "ok: $stages: $last (status $status)"
done
grep -qx '2 skipped (not counted)' <(source "$verdict_lib"; count_ctest two_skipped.log 0 x; print_verdict) ||
  { echo "FAIL: the skipped tests are not named"; exit 1; }
grep -qx 'three_fail.log: 3 failed' <(source "$verdict_lib"; count_ctest three_fail.log 8 three_fail.log; print_verdict || true) ||
  { echo "FAIL: the failing stage is not named"; exit 1; }
echo "$((checks + 2)) passed, 0 failed"
