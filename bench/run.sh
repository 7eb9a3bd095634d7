#!/usr/bin/env bash
# The side-by-side benchmark: quorix (program stream, -pes, -raw) against ffmpeg remuxing the same
# content to a DVD program stream and against a bare recv-copy-write floor, all fed at full speed
# over loopback (quorix and the floor by quorix-sim, ffmpeg by the looped transport stream), then
# quorix at real-time pace. Prints MB/s, CPU s/GB of the measured process alone, peak RSS and the
# ratios; each row runs BENCH_RUNS times (min/median/max). Last, the start-code search alone on
# the sample's real video bytes.
#   bash bench/run.sh            (from the repository root; builds into build-bench)
# Environment: BENCH_BYTES (output per row, default 2000000000), BENCH_RUNS (3),
#   BENCH_RT_SECONDS (60; 0 skips the real-time part), BENCH_BUILD (build folder, default build-bench),
#   BENCH_FULL_SPEED (1; 0 skips the full-speed part), BENCH_RESULTS (a file that keeps the raw lines),
#   BENCH_BEFORE (another quorix binary, a build of an earlier commit: its full-speed rows run
#   beside this one's in every round, named ...-before).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/children.sh"
bytes=${BENCH_BYTES:-2000000000}
runs=${BENCH_RUNS:-3}
rt_seconds=${BENCH_RT_SECONDS:-60}
before=${BENCH_BEFORE:-}
build=${BENCH_BUILD:-$root/build-bench}
sample=$root/tools/sample/sample.ts

bash "$root/tools/setup.sh" test >/dev/null
cmake -S "$root" -B "$build" -G Ninja -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"${BENCH_JOBS:-4}" --target quorix quorix-sim ts_loop recv_floor measure_run >/dev/null
build=$(cd "$build" && pwd)
quorix=$build/src/quorix
sim=$build/tools/sim_receiver/quorix-sim
measure=$build/bench/measure_run
work=$(mktemp -d "${TMPDIR:-/tmp}/quorix-bench.XXXXXX")
shm=$(mktemp -d /dev/shm/quorix-bench.XXXXXX 2>/dev/null || mktemp -d "$work/shm.XXXXXX")
sims=()
cleanup() {
  for pid in "${sims[@]}"; do signal_child TERM "$pid"; done
  wait 2>/dev/null || true
  rm -rf "$work" "$shm"
}
trap cleanup EXIT

# start_sim NAME OPTIONS...: sets PORT.
start_sim() {
  local name=$1
  shift
  "$sim" --ts "$sample" --port 0 --ready-file "$work/$name.ready" --log "$work/$name.log" "$@" &
  sims+=($!)
  for _ in $(seq 100); do [ -s "$work/$name.ready" ] && break; sleep 0.05; done
  PORT=$(sed -n 's/^stream_port=//p' "$work/$name.ready")
}

round=1  # the round a measured run belongs to (the rounds' loop variable), for the ratios within a round
results=${BENCH_RESULTS:-$work/results}  # the raw lines, kept when BENCH_RESULTS names a file
: > "$results"
# measure ROW MODE(pipe|files|shm) LIMIT(--bytes N|--seconds S) -- PROGRAM...: one measured run.
measure() {
  local row=$1 mode=$2 limit=$3 value=$4
  shift 5
  local folder=""
  case $mode in
    files) folder=$work/out ;;
    shm) folder=$shm/out ;;
  esac
  local line
  if [ -n "$folder" ]; then
    rm -rf "$folder" && mkdir -p "$folder"
  fi
  local options=("$limit" "$value" --stderr "$work/err.$row.$mode.$BASHPID")
  if [ -n "$folder" ]; then options+=(--files "$folder"); fi
  if [ "$row" = ffmpeg ]; then
    line=$("$build/bench/ts_loop" "$sample" | "$measure" "${options[@]}" -- "$@")
  else
    line=$("$measure" "${options[@]}" -- "$@")
  fi
  if [ -n "$folder" ]; then rm -rf "$folder"; fi
  echo "$row $mode $line round=$round" >> "$results"
}

q_common=(-host 127.0.0.1 -nos -q)
ffmpeg_dvd=(ffmpeg -hide_banner -loglevel error -f mpegts -i - -map 0 -c copy -f dvd)
ten_pids=(1ff 200 201 200 201 200 201 200 201 200)

if [ "${BENCH_FULL_SPEED:-1}" != 0 ]; then
  start_sim full --speed 0 --loop
  full=$PORT
  for round in $(seq "$runs"); do
    echo "full speed, run $round of $runs ..." >&2
    # Each quorix row next to what it is set against, so that a round's ratio compares runs a
    # minute apart rather than several.
    measure quorix-ps pipe --bytes "$bytes" -- "$quorix" "${q_common[@]}" -port "$full" -o - -p 1ff 200 201
    measure floor pipe --bytes "$bytes" -- "$build/bench/recv_floor" 127.0.0.1 "$full" 1ff 200 201
    measure quorix-ps-10pids pipe --bytes "$bytes" -- "$quorix" "${q_common[@]}" -port "$full" -o - -p "${ten_pids[@]}"
    measure ffmpeg pipe --bytes "$bytes" -- "${ffmpeg_dvd[@]}" -
    measure quorix-pes shm --bytes "$bytes" -- "$quorix" "${q_common[@]}" -port "$full" -s 0 -pes -p 1ff 200 201
    measure quorix-raw shm --bytes "$bytes" -- "$quorix" "${q_common[@]}" -port "$full" -s 0 -raw -p 200 201
    if [ -n "$before" ]; then
      measure quorix-ps-before pipe --bytes "$bytes" -- "$before" "${q_common[@]}" -port "$full" -o - -p 1ff 200 201
      measure quorix-pes-before shm --bytes "$bytes" -- "$before" "${q_common[@]}" -port "$full" -s 0 -pes -p 1ff 200 201
      measure quorix-raw-before shm --bytes "$bytes" -- "$before" "${q_common[@]}" -port "$full" -s 0 -raw -p 200 201
    fi
    measure floor-writer pipe --bytes "$bytes" -- "$build/bench/recv_floor" --writer-thread 127.0.0.1 "$full" 1ff 200 201
  done
  for round in $(seq "$runs"); do
    echo "into files, run $round of $runs ..." >&2
    measure quorix-ps files --bytes "$bytes" -- "$quorix" "${q_common[@]}" -port "$full" -p 1ff 200 201
    measure floor files --bytes "$bytes" -- sh -c "exec '$build/bench/recv_floor' 127.0.0.1 $full 1ff 200 201 > floor.out"
    measure ffmpeg files --bytes "$bytes" -- "${ffmpeg_dvd[@]}" out.vob
    measure quorix-pes files --bytes "$bytes" -- "$quorix" "${q_common[@]}" -port "$full" -s 0 -pes -p 1ff 200 201
    measure quorix-raw files --bytes "$bytes" -- "$quorix" "${q_common[@]}" -port "$full" -s 0 -raw -p 200 201
    measure floor-writer files --bytes "$bytes" -- \
      sh -c "exec '$build/bench/recv_floor' --writer-thread 127.0.0.1 $full 1ff 200 201 > floor.out"
  done
fi

if [ "$rt_seconds" != 0 ]; then
  echo "real time, three PIDs, ${rt_seconds} s, $runs runs side by side ..." >&2
  start_sim realtime --speed 1 --loop
  realtime=()
  for run in $(seq "$runs"); do
    measure quorix-ps-realtime pipe --seconds "$rt_seconds" -- "$quorix" "${q_common[@]}" -port "$PORT" -o - -p 1ff 200 201 &
    realtime+=($!)
  done
  wait "${realtime[@]}"
  sleep 1
fi

awk -v runs="$runs" -f "$root/bench/report.awk" "$results"

# The start-code search alone, on the sample's video bytes (built when Google Benchmark is there).
if cmake --build "$build" --target start_code_search_bench >/dev/null 2>&1; then
  ffmpeg -v error -y -i "$sample" -map 0:v -c copy -f mpeg2video "$work/video.m2v"
  echo
  echo "start-code search (bytes/s; /0 on the sample's video bytes, /1 on random bytes):"
  QUORIX_BENCH_VIDEO=$work/video.m2v "$build/bench/start_code_search_bench" --benchmark_min_time=0.5 2>/dev/null |
    grep '^BM_'
fi
