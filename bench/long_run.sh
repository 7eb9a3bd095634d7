#!/usr/bin/env bash
# The long run: many hours of content recorded at full speed (the sample looped by quorix-sim) into
# split files, once from the lower half of the 33-bit PTS range across the wrap (13.3 hours on) and
# once from the upper half across it. Reports the resident memory of quorix over the content
# recorded (it must stay flat), checks every file as it is completed (ps_check, ffprobe) and then
# removes it, checks that the SCRs rise across all files, and that the video frames in all files
# together are those the receiver sent from the first sequence header up to the one the recording
# stopped at. Not part of the test suite: it takes minutes and tens of GB pass through the disk.
#   bash bench/long_run.sh            (from the repository root; builds into build-bench)
# Environment: LONG_RUN_LOWER_HOURS (content hours of the run from the lower half, 15; the wrap
#   comes after 13.3), LONG_RUN_UPPER_HOURS (1), LONG_RUN_SPLIT_MB (1000), LONG_RUN_BUILD (build
#   folder, default build-bench), LONG_RUN_DIR (where the files go, default a temporary folder),
#   LONG_RUN_DECODE (1: ffmpeg decodes the first 5 minutes and the last file of each leg; all:
#   every file whole; 0: none),
#   LONG_RUN_SPEED (the simulator's --speed, 0 = as fast as quorix takes it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/children.sh"
lower_hours=${LONG_RUN_LOWER_HOURS:-15}
upper_hours=${LONG_RUN_UPPER_HOURS:-1}
split_mb=${LONG_RUN_SPLIT_MB:-1000}
decode=${LONG_RUN_DECODE:-1}
speed=${LONG_RUN_SPEED:-0}
build=${LONG_RUN_BUILD:-$root/build-bench}
sample=$root/tools/sample/sample.ts

cmake -S "$root" -B "$build" -G Ninja -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"${BENCH_JOBS:-4}" --target quorix quorix-sim ps_check >/dev/null
build=$(cd "$build" && pwd)
quorix=$build/src/quorix
sim=$build/tools/sim_receiver/quorix-sim
ps_check=$build/tools/ps_check/ps_check
work=${LONG_RUN_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/quorix-long.XXXXXX")}
mkdir -p "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do signal_child TERM "$pid"; done
  wait 2>/dev/null || true
  [ -n "${LONG_RUN_DIR:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
problems=0
problem() { echo "PROBLEM: $*"; problems=$((problems + 1)); }

# Frames per group of pictures of the sample in decode order, from one key frame to the next: the
# looped stream repeats them.
mapfile -t sample_gops < <(ffprobe -v error -select_streams v -show_entries packet=flags -of csv=p=0 "$sample" |
  awk 'NF { if (substr($1, 1, 1) == "K") { if (c) print c; c = 0 } c++ } END { print c }')
# Bytes of output per second of content, near enough to stop a leg and to show its progress: the
# program stream of the sample's 8 s comes to about 91 % of the transport stream (measured).
bytes_per_second=$(( $(stat -c %s "$sample") * 91 / 100 / 8 ))

# check_file FILE INDEX: ps_check (files after the first continue the recording), the SCR range,
# the video frames and key frames; appends "index first_scr last_scr frames key_frames" to
# $leg_dir/files.txt and removes the file.
check_file() {
  local file=$1 index=$2 continuation=() line scr frames keys
  [ "$index" -gt 1 ] && continuation=(--continuation)
  if ! "$ps_check" --expect-streams 3 "${continuation[@]}" "$file" > "$file.check"; then
    problem "$(basename "$file"): $(head -3 "$file.check")"
  fi
  line=$(tail -n 1 "$file.check")
  scr=$(echo "$line" | sed -n 's/.*scr \([0-9.]*\) \.\. \([0-9.]*\) s$/\1 \2/p')
  read -r frames keys < <(ffprobe -v error -f mpeg -select_streams v -show_entries packet=flags -of csv=p=0 "$file" |
    awk 'NF { n++; if (substr($1, 1, 1) == "K") k++ } END { print n + 0, k + 0 }')
  local limit=()
  [ "$decode" = 1 ] && [ "$index" -eq 1 ] && limit=(-t 300)  # the checker must keep up with quorix
  if [ "$decode" = all ] || { [ "$decode" = 1 ] && { [ "$index" -eq 1 ] || [ "${3:-}" = last ]; }; }; then
    local errors status=0
    errors=$(ffmpeg -nostdin -v error "${limit[@]}" -f mpeg -i "$file" -map 0 -f null - 2>&1) || status=$?
    if [ -n "$errors" ] || [ "$status" -ne 0 ]; then
      problem "$(basename "$file"): ffmpeg (status $status): $(echo "$errors" | head -3)"
    fi
  fi
  echo "$index $scr $frames $keys" >> "$leg_dir/files.txt"
  checked_bytes=$((checked_bytes + $(stat -c %s "$file")))
  # Counted before the file goes: the memory sampler adds the files on disk to this count.
  echo "$checked_bytes" > "$leg_dir/checked_bytes"
  rm -f "$file" "$file.check"
}

# sample_memory PID TARGET_BYTES STARTED: every half second the resident memory of quorix against
# the bytes written so far (the files checked and removed, and those on disk); SIGINT once TARGET
# bytes are written.
sample_memory() {
  local pid=$1 target=$2 started=$3 rss total stopping=0
  while kill -0 "$pid" 2>/dev/null; do
    rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
    total=$(( $(cat "$leg_dir/checked_bytes") +
      $(find "$leg_dir" -maxdepth 1 -name 'part_*.vob' -printf '%s\n' | awk '{ s += $1 } END { printf "%.0f", s }') ))
    [ -n "$rss" ] && echo "$((SECONDS - started)) $total $rss" >> "$leg_dir/memory.txt"
    if [ "$stopping" = 0 ] && [ "$total" -ge "$target" ]; then
      touch "$leg_dir/stop"  # the recording is the main shell's child: it sends the SIGINT
      stopping=1
    fi
    sleep 0.5
  done
}

# run_leg NAME PTS_SHIFT HOURS: one recording of HOURS of content from received PTS PTS_SHIFT on.
run_leg() {
  local name=$1 shift_ticks=$2 hours=$3
  leg_dir=$work/$name
  mkdir -p "$leg_dir"
  : > "$leg_dir/files.txt"
  : > "$leg_dir/memory.txt"
  echo 0 > "$leg_dir/checked_bytes"
  "$sim" --ts "$sample" --port 0 --ready-file "$leg_dir/sim.ready" --log "$leg_dir/sim.log" --speed "$speed" --loop \
    --pts-shift "$shift_ticks" &
  local sim_pid=$!
  pids+=("$sim_pid")
  for _ in $(seq 100); do [ -s "$leg_dir/sim.ready" ] && break; sleep 0.05; done
  local port
  port=$(sed -n 's/^stream_port=//p' "$leg_dir/sim.ready")
  local target_bytes
  target_bytes=$(awk -v h="$hours" -v r="$bytes_per_second" 'BEGIN { printf "%.0f", h * 3600 * r }')
  local started=$SECONDS
  (cd "$leg_dir" && exec "$quorix" -host 127.0.0.1 -port "$port" -nos -q -s "$split_mb" -p 1ff 200 201 -o part_ 2> quorix.err) &
  local rec_pid=$!
  pids+=("$rec_pid")
  sample_memory "$rec_pid" "$target_bytes" "$started" &
  local sampler=$!
  local next=1
  checked_bytes=0
  while child_running "$rec_pid"; do
    if [ -e "$leg_dir/stop" ]; then
      signal_child INT "$rec_pid"
      rm -f "$leg_dir/stop"
    fi
    # A file is complete once the next one exists.
    if [ -e "$leg_dir/part_$((next + 1)).vob" ]; then
      check_file "$leg_dir/part_$next.vob" "$next"
      next=$((next + 1))
    else
      sleep 0.5
    fi
  done
  wait "$sampler" || true
  # The files that were still waiting for their check when the recording ended.
  while [ -e "$leg_dir/part_$((next + 1)).vob" ]; do
    check_file "$leg_dir/part_$next.vob" "$next"
    next=$((next + 1))
  done
  local status=0
  wait "$rec_pid" || status=$?
  signal_child TERM "$sim_pid"
  [ "$status" -eq 0 ] || problem "$name: quorix ended with status $status: $(tail -n 3 "$leg_dir/quorix.err")"
  # At full speed the disk fills in minutes: the warning that it will be full within ten minutes at
  # this rate is right, not a fault of the run.
  if grep -v -e '^recorded ' -e '^WARNING: .* free in .*: room for .* of recording at the current rate$' \
      "$leg_dir/quorix.err" | grep -q .; then
    problem "$name: messages: $(head -n 3 "$leg_dir/quorix.err")"
  fi
  check_file "$leg_dir/part_$next.vob" "$next" last
  report_leg "$name" "$shift_ticks" "$((SECONDS - started))"
}

# report_leg NAME SHIFT WALL_SECONDS: the figures of one leg, and its cross-file checks.
report_leg() {
  local name=$1 shift_ticks=$2 wall=$3 files frames keys first last expected
  files=$(wc -l < "$leg_dir/files.txt")
  read -r frames keys first last < <(awk 'NR == 1 { first = $2 } { f += $4; k += $5; last = $3 } END { print f, k, first, last }' "$leg_dir/files.txt")
  # The SCR of each file begins after the last one of the file before.
  awk 'NR > 1 && $2 <= last { print "file " $1 " begins at SCR " $2 " s, the one before ends at " last; bad = 1 }
       { last = $3 } END { exit bad }' "$leg_dir/files.txt" || problem "$name: SCRs do not rise across files"
  expected=$(for ((g = 0; g < keys; g++)); do echo "${sample_gops[g % ${#sample_gops[@]}]}"; done | awk '{ s += $1 } END { print s + 0 }')
  [ "$frames" -eq "$expected" ] || problem "$name: $frames video frames in the files, the receiver sent $expected in their $keys groups"
  local wrap_at
  wrap_at=$(awk -v s="$shift_ticks" 'BEGIN { printf "%.2f", (8589934592 - s) / 90000 / 3600 }')
  awk -v l="$last" -v w="$wrap_at" 'BEGIN { exit !(l / 3600 > w) }' || problem "$name: the recording ended before the wrap"
  echo "== $name: received PTS from $shift_ticks (the wrap after $wrap_at h of content)"
  echo "   content $(awk -v l="$last" 'BEGIN { printf "%.2f", l / 3600 }') h (SCR $first .. $last s) in $wall s, $files files of ${split_mb} MB"
  echo "   video frames $frames in $keys groups of pictures; sent from the first sequence header to the last: $expected"
  echo "   resident memory (KiB) against content hours:"
  awk -v r="$bytes_per_second" -v step="$(( $(wc -l < "$leg_dir/memory.txt") / 12 + 1 ))" 'NR == 1 || NR % step == 0 { printf "     %6.2f h  %7d\n", $2 / r / 3600, $3 }
    { v[NR] = $3 } END { n = NR; for (i = 1; i <= n; i++) { if (i <= (n + 3) / 4 && v[i] > a) a = v[i]; if (i > 3 * n / 4 && v[i] > b) b = v[i] }
      printf "   peak RSS in the first quarter %d KiB, in the last quarter %d KiB\n", a, b }' "$leg_dir/memory.txt"
}

run_leg lower_half $(( (1 << 32) - 60 * 90000 )) "$lower_hours"
run_leg upper_half $(( (1 << 33) - 60 * 90000 )) "$upper_hours"
if [ "$problems" -eq 0 ]; then echo "long run: no problem"; else echo "long run: $problems problems"; exit 1; fi
