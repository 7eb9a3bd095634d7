#!/usr/bin/env bash
# The decoder buffer model's figures for a table of stream mixes: video plus 1, 3 and 8 audio
# streams (MPEG audio at 192 and 384 kbit/s, AC-3 at 448 and 640 kbit/s), each recorded with and
# without -dvd, split by the size limit and by SIGUSR2 and ended by SIGINT, then measured by
# `ps_check --model` over the series and file by file. Prints per stream: access units, late
# units, largest occupancy against the buffer that the system header declares. Measures, does not
# judge: the figures go into notes, to compare one build with another.
#   bash bench/decoder_model.sh [BUILD]     (BUILD: a build folder, default build; its quorix,
#                                            quorix-sim and ps_check are built when missing)
# Environment: MODEL_SECONDS (wall seconds of each recording, default 10; the simulator sends at
#   twice real time), MODEL_SPLIT_MB (-s, default 5, the least quorix takes), MODEL_KEEP (a folder that keeps the
#   recordings and ps_check's reports).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/children.sh"
build=${1:-$root/build}
seconds=${MODEL_SECONDS:-10}
split_mb=${MODEL_SPLIT_MB:-5}

cmake --build "$build" --target quorix quorix-sim ps_check > /dev/null
build=$(cd "$build" && pwd)
quorix=$build/src/quorix
sim=$build/tools/sim_receiver/quorix-sim
ps_check=$build/tools/ps_check/ps_check
work=$(mktemp -d "${TMPDIR:-/tmp}/quorix-model.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do [ -n "$pid" ] && signal_child TERM "$pid"; done
  wait 2> /dev/null || true
  if [ -n "${MODEL_KEEP:-}" ]; then
    mkdir -p "$MODEL_KEEP" && cp -r "$work"/. "$MODEL_KEEP"/
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# 24 s of video and eight audio PIDs (tools/sample/make_mixes.sh says which).
sh "$root/tools/sample/make_mixes.sh" "$work/mixes.ts" 24

"$sim" --ts "$work/mixes.ts" --port 0 --speed 2 --ready-file "$work/sim.ready" --log "$work/sim.log" &
pids+=($!)
for _ in $(seq 200); do [ -s "$work/sim.ready" ] && break; sleep 0.05; done
port=$(sed -n 's/^stream_port=//p' "$work/sim.ready")
[ -n "$port" ] || { echo "decoder_model.sh: the simulator did not start" >&2; exit 1; }

# name | audio PIDs
mixes=(
  "a1|200"
  "a3|201 202 203"
  "a8|200 201 202 203 204 205 206 207"
)
recordings=()
for mix in "${mixes[@]}"; do
  IFS='|' read -r name audio <<< "$mix"
  for mode in ps dvd; do
    dir=$work/$name-$mode
    mkdir "$dir"
    options=(-host 127.0.0.1 -port "$port" -nos -q -s "$split_mb")
    [ "$mode" = dvd ] && options+=(-dvd)
    (cd "$dir" && exec "$quorix" "${options[@]}" -p 1ff $audio 2> rec.err) &
    pids+=($!)
    recordings+=("$name-$mode:$!")
  done
done
sleep "$(awk -v s="$seconds" 'BEGIN { print s / 3 }')"
for r in "${recordings[@]}"; do signal_child USR2 "${r#*:}"; done
sleep "$(awk -v s="$seconds" 'BEGIN { print s * 2 / 3 }')"
for r in "${recordings[@]}"; do signal_child INT "${r#*:}"; done
for r in "${recordings[@]}"; do
  status=0
  wait "${r#*:}" || status=$?
  pids=("${pids[@]/${r#*:}/}")  # reaped: its id is no longer ours to signal
  [ "$status" -eq 0 ] || echo "decoder_model.sh: ${r%%:*}: quorix ended with status $status: $(tail -c 300 "$work/${r%%:*}/rec.err")" >&2
done

# model_figures FILE: "NAME|units|late|largest|buffer" per model line of a ps_check report.
model_figures() {
  sed -n 's/^model \(.*\): \([0-9]*\) units\?, \([0-9]*\) late.*largest occupancy \([0-9]*\) of \([0-9a-z ]*\)$/\1|\2|\3|\4|\5/p' "$1" |
    sed 's/ bytes$//; s/an undeclared buffer/?/'
}

printf '%-4s %-4s %5s  %-14s %6s %5s %16s  %s\n' mix mode files stream units late "largest/buffer" "file by file: late, largest/buffer"
for mix in "${mixes[@]}"; do
  name=${mix%%|*}
  for mode in ps dvd; do
    dir=$work/$name-$mode
    files=($(ls "$dir"/vts_01_*.vob | sort -V))
    flags=(--model --quiet)
    [ "$mode" = dvd ] && flags+=(--dvd)
    "$ps_check" "${flags[@]}" "${files[@]}" > "$dir/model.txt" || true
    : > "$dir/per_file.txt"
    for i in "${!files[@]}"; do
      more=()
      [ "$mode" = ps ] && [ "$i" -gt 0 ] && more=(--continuation)
      "$ps_check" "${flags[@]}" "${more[@]}" "${files[$i]}" > "$dir/file_$i.txt" || true
      model_figures "$dir/file_$i.txt" >> "$dir/per_file.txt"
    done
    model_figures "$dir/model.txt" | while IFS='|' read -r stream units late largest buffer; do
      # Per file: late units added up, the largest occupancy of any file (a file after the first
      # without -dvd carries no system header: its buffer is the first file's).
      per_file=$(awk -F'|' -v s="$stream" -v b="$buffer" '$1 == s { late += $3; if ($4 > big) big = $4 }
                   END { printf "%d late, %d/%s", late, big, b }' "$dir/per_file.txt")
      printf '%-4s %-4s %5s  %-14s %6s %5s %16s  %s\n' "$name" "$mode" "${#files[@]}" "$stream" "$units" "$late" \
        "$largest/$buffer" "$per_file"
    done
  done
done
