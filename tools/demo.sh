#!/usr/bin/env bash
# The demo: builds quorix and the simulated receiver, serves the bundled sample on loopback,
# records it for a few seconds and shows what was recorded.
# Usage: tools/demo.sh [OUTPUT_DIR] [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-demo}" && cd "${1:-demo}" && pwd)
seconds=${2:-8}
bash "$root/tools/setup.sh" build
cmake -S "$root" -B "$root/build-demo" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF > /dev/null
cmake --build "$root/build-demo" --target quorix quorix-sim ps_check
bin="$root/build-demo"
cd "$out"
rm -f vts_01_*.vob sim.ready
"$bin/tools/sim_receiver/quorix-sim" --ts "$root/tools/sample/sample.ts" --port 0 --ready-file sim.ready \
  --loop --log sim.log &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -f sim.ready ] && break; sleep 0.1; done
port=$(sed -n 's/^stream_port=//p' sim.ready)
echo "simulated receiver on 127.0.0.1:$port; recording PIDs 1ff 200 201 for $seconds s into $out"
"$bin/src/quorix" -host 127.0.0.1 -port "$port" -nos -p 1ff 200 201 &
rec=$!
sleep "$seconds"
kill -INT $rec
wait $rec && status=0 || status=$?
echo
echo "quorix ended with status $status"
ls -l vts_01_*.vob
"$bin/tools/ps_check/ps_check" $(ls vts_01_*.vob | sort -V)
