# Shared pieces of the end-to-end tests: a private work directory, the simulated receiver on a
# free port, recordings ended by signals, and checks with ffprobe/ffmpeg and the pack checker.
# The tests get the binaries through QUORIX, QUORIX_SIM, PS_CHECK and the sample through SAMPLE.
set -euo pipefail

: "${QUORIX:?}" "${QUORIX_SIM:?}" "${PS_CHECK:?}" "${SAMPLE:?}"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/quorix-e2e.XXXXXX")
cd "$WORK"
# The lock files through which recorders see each other, private to the test: tests that run in
# parallel (each in a network of its own) must not take each other for recorders of one receiver.
export XDG_RUNTIME_DIR="$WORK/.run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
SIM_PIDS=()
CHECKS=0

# Processes are signalled only while they are this shell's own children and not yet reaped: bash
# lists a child as running (or stopped) until it has reaped it, and until then its id cannot pass to
# another process. An id that has ended may belong to anyone by now (ids are handed out again,
# under ctest -j often within seconds), so it is never signalled. The list is read through a file,
# so that jobs runs in this shell rather than in a copy of it, and the kill follows at once.
running_children() {
  { jobs -rp; jobs -sp; } > "$WORK/.children"
  mapfile -t RUNNING_CHILDREN < "$WORK/.children"
}

# child_running PID: PID is a child of this shell that is still running (or stopped).
child_running() {
  local pid
  running_children
  for pid in "${RUNNING_CHILDREN[@]}"; do [ "$pid" = "$1" ] && return 0; done
  return 1
}

# signal_child SIGNAL PID [TIMES]: sends SIGNAL (TIMES times, one right after the other) to PID
# while it is a running child of this shell; nothing once it has ended.
signal_child() {
  child_running "$2" || return 0
  local sent
  for ((sent = 0; sent < ${3:-1}; sent++)); do kill -s "$1" "$2" 2>/dev/null || true; done
}

# signal_descendant SIGNAL PID ANCESTOR: the same for a process further down from one of this
# shell's children (the program that script(1) runs, with or without a shell of its own in
# between, depending on $SHELL): PID is signalled only while ANCESTOR is a running child of this
# shell and ANCESTOR is found on PID's parent chain, which no process that took over an ended id
# outside that tree can have.
signal_descendant() {
  local signal=$1 pid=$2 ancestor=$3 process=$2 stat
  child_running "$ancestor" || return 0
  for _ in 1 2 3 4 5 6 7 8; do
    stat=$(cat "/proc/$process/stat" 2>/dev/null) || return 0
    # The fields after the command name in parentheses: state, then the parent's id.
    read -r _ process _ <<< "${stat##*) }"
    if [ "$process" = "$ancestor" ]; then
      kill -s "$signal" "$pid" 2>/dev/null || true
      return 0
    fi
    [ "$process" -gt 1 ] || return 0
  done
}

# stop_sims: ends the simulators of this shell that still run and waits for each of them.
stop_sims() {
  local pid
  for pid in "${SIM_PIDS[@]}"; do
    signal_child TERM "$pid"
    wait "$pid" 2>/dev/null || true
  done
  SIM_PIDS=()
}

# At the end every child that still runs is told to end (a stopped one is continued so that it
# can) and waited for; ended ones were reaped already and are left alone.
cleanup() {
  local status=$? pid
  running_children
  for pid in "${RUNNING_CHILDREN[@]}"; do kill -s CONT "$pid" 2>/dev/null || true; kill -s TERM "$pid" 2>/dev/null || true; done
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

# stop_recording: SIGINT while quorix still runs, then waits; REC_STATUS holds the exit status.
stop_recording() {
  signal_child INT "$REC_PID"
  wait_recording
}

# recording_running: quorix started by start_recording has not ended yet.
recording_running() { child_running "$REC_PID"; }

# recording_ends_within SECONDS: waits up to SECONDS for quorix to end; false if it still runs.
recording_ends_within() {
  for _ in $(seq $(($1 * 10))); do recording_running || return 0; sleep 0.1; done
  ! recording_running
}

# signal_recording SIGNAL [TIMES]: sends SIGNAL to quorix while it runs.
signal_recording() { signal_child "$1" "$REC_PID" "${2:-1}"; }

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

# The control requests as the simulated receiver logs them.
STOP_REQUEST='GET /control/zapto?stopsectionsd HTTP/1.0\r\n\r\n'
START_REQUEST='GET /control/zapto?startsectionsd HTTP/1.0\r\n\r\n'

# as_unprivileged_user: sets AS_USER to the command prefix that runs a program without root's
# rights (empty when the tests do not run as root); skips the test (77) where that cannot be.
as_unprivileged_user() {
  AS_USER=()
  [ "$(id -u)" -eq 0 ] || return 0
  command -v setpriv > /dev/null || { echo "setpriv is missing: skipped"; exit 77; }
  AS_USER=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  "${AS_USER[@]}" test -x "$QUORIX" 2>/dev/null || { echo "nobody cannot run $QUORIX here: skipped"; exit 77; }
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

# render_subtitles INPUT STREAM OUTPUT [INPUT OPTIONS...]: the subtitle STREAM (a stream specifier)
# of INPUT over grey (0x80), as raw grey frames of the caller's $width x $height at 25 frames per
# second for $seconds, on the input's own clock.
render_subtitles() {
  local input=$1 stream=$2 output=$3
  shift 3
  ffmpeg -nostdin -v error -y -copyts "$@" -canvas_size "${width}x${height}" -i "$input" \
    -filter_complex "color=c=0x808080:s=${width}x${height}:r=25:d=$seconds[bg];[bg][0:$stream]overlay=eof_action=pass,format=gray" \
    -f rawvideo "$output" || fail "ffmpeg could not render $input"
}
