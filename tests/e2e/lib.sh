# Shared pieces of the end-to-end tests: a private work directory, the simulated receiver on a
# free port, recordings ended by signals, and checks with ffprobe/ffmpeg and the pack checker.
# The tests get the binaries through QUORIX, QUORIX_SIM, PS_CHECK and the sample through SAMPLE.
set -euo pipefail

: "${QUORIX:?}" "${QUORIX_SIM:?}" "${PS_CHECK:?}" "${SAMPLE:?}"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/quorix-e2e.XXXXXX")
cd "$WORK"
SIM_PIDS=()
CHECKS=0

cleanup() {
  local status=$?
  for pid in "${SIM_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ $status -eq 0 ]; then rm -rf "$WORK"; else echo "work directory kept: $WORK" >&2; fi
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for f in rec.err sim.log; do [ -f "$f" ] && { echo "--- $f (tail)" >&2; tail -c 2000 "$f" >&2; echo >&2; }; done
  echo "0 passed, 1 failed"
  exit 1
}

pass() { CHECKS=$((CHECKS + 1)); echo "ok: $*"; }

finish() { echo "$CHECKS passed, 0 failed"; }

wait_for_file() {
  local file=$1
  for _ in $(seq 200); do [ -s "$file" ] && return 0; sleep 0.05; done
  fail "$file did not appear"
}

# start_sim NAME [simulator options...]: serves the sample; sets SIM_PORT and SIM_CONTROL_PORT.
start_sim() {
  local name=$1
  shift
  "$QUORIX_SIM" --ts "${SIM_TS:-$SAMPLE}" --port 0 --ready-file "$name.ready" --log "${name}.log" "$@" &
  SIM_PIDS+=($!)
  wait_for_file "$name.ready"
  SIM_PORT=$(sed -n 's/^stream_port=//p' "$name.ready")
  SIM_CONTROL_PORT=$(sed -n 's/^control_port=//p' "$name.ready")
}

# start_recording [quorix options...]: runs quorix in the background, stderr to rec.err.
start_recording() {
  "$QUORIX" "$@" 2> rec.err &
  REC_PID=$!
}

# stop_recording: SIGINT, then waits; REC_STATUS holds the exit status.
stop_recording() {
  kill -INT "$REC_PID" 2>/dev/null || true
  wait_recording
}

wait_recording() {
  REC_STATUS=0
  wait "$REC_PID" || REC_STATUS=$?
}

# record SECONDS [quorix options...]: a recording ended by SIGINT after SECONDS.
record() {
  local seconds=$1
  shift
  start_recording "$@"
  sleep "$seconds"
  stop_recording
}

expect_status() {
  [ "$REC_STATUS" -eq "$1" ] || fail "quorix ended with status $REC_STATUS, expected $1"
  pass "exit status $1"
}

# Files of a series in numeric order.
series() { ls "$@" 2>/dev/null | sort -V; }

decodes_clean() {
  local file=$1 errors
  errors=$(ffmpeg -nostdin -v error -i "$file" -f null - 2>&1 || echo "ffmpeg failed")
  [ -z "$errors" ] || fail "ffmpeg reports errors decoding $file: $errors"
  pass "ffmpeg decodes $file without errors"
}

# codecs FILE: the codec names ffprobe sees, one per line, sorted.
codecs() { ffprobe -v error -show_entries stream=codec_name -of default=nw=1:nk=1 "$1" | sort | tr "\n" " "; }

# gop_sizes FILE: frames per group of pictures, in display order, as decoded by ffprobe.
gop_sizes() {
  ffprobe -v error -select_streams v -show_entries frame=key_frame -of default=nw=1:nk=1 "$1" |
    awk '{ if ($1 == 1) { if (c) printf "%d ", c; c = 0 } c++ } END { print c }'
}

# pes_payloads FILE: the payload bytes of a file of back-to-back PES packets (ps_check --pes has
# checked the packet structure), for decoding private stream 1, which ffmpeg cannot read as PES
# without a sub-stream header.
pes_payloads() {
  local file=$1 size offset=0 header
  size=$(stat -c %s "$file")
  while [ "$offset" -lt "$size" ]; do
    header=($(od -An -tu1 -j "$offset" -N 9 "$file"))
    local length=$(( header[4] * 256 + header[5] )) data_length=${header[8]}
    dd if="$file" iflag=skip_bytes,count_bytes skip=$((offset + 9 + data_length)) \
      count=$((length - 3 - data_length)) status=none
    offset=$((offset + 6 + length))
  done
}
