#!/usr/bin/env bash
# The demo: builds quorix and the simulated receiver, serves the bundled sample with subtitles on
# loopback, records its video, three audio streams, its teletext subtitle page and its DVB
# subtitles for a few seconds, checks what was recorded and shows how to play it with subtitles
# and how to author a DVD from it. It deletes nothing: it records into a folder of its own, new or
# empty, and refuses one that holds anything.
# Usage: tools/demo.sh [OUTPUT_DIR] [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# A folder the demo may record into: missing (made now) or empty.
fresh_folder() { [ ! -e "$1" ] || { [ -d "$1" ] && [ -z "$(ls -A "$1")" ]; }; }

if [ $# -ge 1 ]; then
  dir=$1
  if ! fresh_folder "$dir"; then
    echo "demo: $dir is not an empty folder; the demo records only into a new or empty one" >&2
    exit 1
  fi
else
  # Each run without a folder gets a new one: demo, then demo-2, demo-3, ...
  dir=demo
  n=1
  while ! fresh_folder "$dir"; do
    n=$((n + 1))
    dir=demo-$n
  done
fi
out=$(mkdir -p "$dir" && cd "$dir" && pwd)
seconds=${2:-8}
bash "$root/tools/setup.sh" build
cmake -S "$root" -B "$root/build-demo" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF > /dev/null
cmake --build "$root/build-demo" --target quorix quorix-sim ps_check
bin="$root/build-demo"
# The simulator's ready file and log stay beside the build, out of the recording folder.
ready="$bin/sim.ready"
sim_log="$bin/sim.log"
cd "$out"
rm -f "$ready"  # the simulator's, from an earlier demo: it writes it when it listens
"$bin/tools/sim_receiver/quorix-sim" --ts "$root/tools/sample/subtitles.ts" --port 0 --ready-file "$ready" \
  --loop --log "$sim_log" &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -f "$ready" ] && break; sleep 0.1; done
port=$(sed -n 's/^stream_port=//p' "$ready")
# The sample has one video (0x1ff), one MPEG audio (0x200) and one AC-3 (0x201) PID; asking for
# 0x200 twice gives a third audio stream (0xc0 and 0xc1), as a second language would be; each
# carries its language into the DVD project file. Teletext page 888 of PID 0x203 (German
# subtitles) becomes vts_01_1.deu.srt beside the first file. The DVB subtitles of PID 0x204
# become a DVD sub-picture stream in the files, with its palette in vts_01_palette.rgb.
pids="1ff 200:deu 201:eng 200:fra 203/888:deu 204:deu"
echo "simulated receiver on 127.0.0.1:$port (log: $sim_log)"
echo "recording PIDs $pids (video, MPEG audio, AC-3, MPEG audio, teletext page 888, DVB subtitles) for $seconds s into $out"
echo "(a recording of your own ends with Ctrl-C, SIGTERM or the -m time limit)"
"$bin/src/quorix" -host 127.0.0.1 -port "$port" -nos -dvd -p $pids &
rec=$!
sleep "$seconds"
kill -INT $rec
wait $rec && status=0 || status=$?
echo "quorix ended with status $status"
ls -l vts_01_*.vob vts_01_*.srt
files=$(ls vts_01_*.vob | sort -V)
"$bin/tools/ps_check/ps_check" --dvd $files
first=$(echo "$files" | head -n 1)
cat <<EOT

Play the recording with its subtitles (mpv loads ${first%.vob}.deu.srt beside it by itself;
--sid=2 shows the sub-picture stream instead):
  mpv $out/$first
  mpv --sid=2 $out/$first
  ffplay -vf subtitles=$out/${first%.vob}.deu.srt $out/$first
Author a DVD from it (it was recorded with -dvd, which wrote the project vts_01_dvd.xml beside
the files; needs dvdauthor and, to look at the disc, lsdvd):
  cd $out && dvdauthor -o dvd -x vts_01_dvd.xml && lsdvd -a -s -c dvd
DVD-Video has no teletext: the SRT files beside the recording are for players; the disc keeps
the video, the audio streams and the sub-picture stream (its colours from vts_01_palette.rgb,
which the project file names).
EOT
