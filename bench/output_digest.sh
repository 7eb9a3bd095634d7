#!/usr/bin/env bash
# Records fixed inputs and prints a digest of every output file, to show that a change leaves the
# output bytes alone: run it at two commits (or twice at one) and compare the lines.
# Each case: the simulated receiver serves the looped sample at full speed and closes every
# connection after a fixed number of bytes, so the recording ends (with the loss of a stream,
# status 1) at about the same point of the input every time. Where exactly depends on when the
# loss is noticed, so the file that ends there is compared over a fixed prefix that every run
# reaches; the files before it whole.
#   bash bench/output_digest.sh [BUILD_FOLDER]       (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/children.sh"
build=$(cd "${1:-$root/build}" && pwd)
quorix=$build/src/quorix
sim=$build/tools/sim_receiver/quorix-sim
work=$(mktemp -d "${TMPDIR:-/tmp}/quorix-digest.XXXXXX")
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && signal_child TERM "$sim_pid"
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# run_case NAME CLOSE_AFTER_BYTES PREFIXES QUORIX_OPTIONS...
# PREFIXES: comma-separated, one per output file in the order of their names (0: the whole file);
# the last one holds for the files after it.
run_case() {
  local name=$1 limit=$2 prefixes=$3
  shift 3
  mkdir -p "$work/$name"
  "$sim" --ts "$root/tools/sample/sample.ts" --port 0 --speed 0 --loop --close-after-bytes "$limit" \
    --ready-file "$work/$name/sim.ready" --log "$work/$name/sim.log" &
  sim_pid=$!
  for _ in $(seq 100); do [ -s "$work/$name/sim.ready" ] && break; sleep 0.05; done
  local port
  port=$(sed -n 's/^stream_port=//p' "$work/$name/sim.ready")
  mkdir "$work/$name/out"
  local -a record=("$quorix" -host 127.0.0.1 -port "$port" -nos -q "$@")
  # A case named ...-pipe has standard output go through a pipe, which quorix writes differently.
  if [[ $name == *-pipe ]]; then
    (cd "$work/$name/out" && "${record[@]}" 2> ../stderr.txt | cat > stdout.bin) || true
  else
    (cd "$work/$name/out" && "${record[@]}" > stdout.bin 2> ../stderr.txt) || true
  fi
  signal_child TERM "$sim_pid"
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=""
  local -a prefix_list
  IFS=, read -r -a prefix_list <<< "$prefixes"
  local index=0 prefix
  (cd "$work/$name/out" && for f in $(ls | sort -V); do
    [ -s "$f" ] || continue
    prefix=${prefix_list[$index]:-${prefix_list[-1]}}
    index=$((index + 1))
    if [ "$prefix" -gt 0 ]; then
      echo "$name $f first $prefix bytes $(head -c "$prefix" "$f" | sha256sum | cut -c1-16)"
    else
      echo "$name $f $(stat -c %s "$f") $(sha256sum < "$f" | cut -c1-16)"
    fi
  done) || true
}

run_case ps 150000000 150000000 -o - -p 1ff 200 201
run_case ps-pipe 150000000 150000000 -o - -p 1ff 200 201
run_case ps-files 60000000 0,0,0,0,300000 -s 20 -p 1ff 200 201
run_case ps-10pids 40000000 60000000 -o - -p 1ff 200 201 200 201 200 201 200 201 200
run_case dvd 40000000 40000000 -o - -dvd -p 1ff 200 201 200
run_case pes 20000000 15000000,1500000,1000000 -s 0 -pes -p 1ff 200 201
run_case raw 20000000 15000000 -s 0 -raw -p 200 201
