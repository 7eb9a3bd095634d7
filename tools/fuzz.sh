#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build (-DQUORIX_FUZZ=ON) for SECONDS each, as many at once
# as JOBS allows, from its seed corpus and its committed regression inputs. New corpus entries go
# to DIR/fuzz-corpus/<target>, a crash's input to DIR/fuzz-artifacts/<target>/. Prints each
# target's executions and coverage; fails when a target found a fault.
# FUZZ_SEED in the environment fixes libFuzzer's seed (CI: the same inputs are tried in every run,
# so a run does not fail on what an earlier one never met); without it every run explores anew.
# Usage: tools/fuzz.sh DIR [SECONDS] [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:?usage: tools/fuzz.sh DIR [SECONDS] [JOBS]}
seconds=${2:-60}
jobs=${3:-$(nproc)}
targets=(stream_type video_scanner audio_scanner packs stream_files ring_buffer dvb_subtitle teletext_decoder)
[ "$jobs" -gt ${#targets[@]} ] && jobs=${#targets[@]}

run_target() {
  local target=$1
  local corpus=$dir/fuzz-corpus/$target artifacts=$dir/fuzz-artifacts/$target/
  local inputs=("$corpus" "$dir/tests/fuzz/seeds/$target")
  [ -d "tests/fuzz/regressions/$target" ] && inputs+=("tests/fuzz/regressions/$target")
  mkdir -p "$corpus" "$artifacts"
  # -close_fd_mask=2: the recorder's own messages stay out of the log; the fuzzer's lines and
  # sanitizer reports still reach it. The time-out only bounds a hang.
  "$dir/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 \
    ${FUZZ_SEED:+-seed="$FUZZ_SEED"} -dict=tests/fuzz/pes.dict -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="$artifacts" \
    "${inputs[@]}" >"$dir/fuzz-$target.log" 2>&1
}

pids=()
names=()
status=0
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_target "$target" &
  pids+=($!)
  names+=("$target")
done
for i in "${!pids[@]}"; do
  target=${names[$i]}
  log=$dir/fuzz-$target.log
  if wait "${pids[$i]}"; then
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    coverage=$(grep -E '^#[0-9]+' "$log" | grep -o 'cov: [0-9]* ft: [0-9]*' | tail -1)
    echo "fuzz $target: ${execs:-?} executions in ${seconds} s, $coverage"
  else
    status=1
    echo "fuzz $target: FAULT (input in $dir/fuzz-artifacts/$target/); end of its log:"
    tail -n 60 "$log"
  fi
done
exit $status
