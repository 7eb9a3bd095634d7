#!/bin/sh
# Makes a transport stream whose video changes its aspect ratio: 4 s at 16:9, then 4 s at 4:3,
# 720x576 at 25 frames/s (groups of 12 with two B-pictures, 3 Mbit/s), one elementary stream with
# rising time stamps, as 0x1ff, and MPEG audio as 0x200. Looped by the simulated receiver, it
# changes back to 16:9 at each repetition. Synthetic sources only.
#
# Usage: make_aspect_change.sh OUTPUT
set -eu

out=${1:?output file}
command -v ffmpeg >/dev/null || { echo "make_aspect_change.sh: ffmpeg not found" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/aspect-change.XXXXXX")
trap 'rm -rf "$work"' EXIT

for aspect in 16:9 4:3; do
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=720x576:rate=25:duration=4 \
    -c:v mpeg2video -pix_fmt yuv420p -aspect "$aspect" -g 12 -bf 2 -b:v 3M -maxrate 3M -bufsize 1835k \
    -flags +bitexact "$work/part_$(echo "$aspect" | tr : _).m2v"
done
cat "$work/part_16_9.m2v" "$work/part_4_3.m2v" > "$work/change.m2v"
ffmpeg -nostdin -hide_banner -loglevel error -y -fflags +genpts -r 25 -i "$work/change.m2v" \
  -f lavfi -i "aevalsrc=sin(440*2*PI*t):s=48000:d=8" \
  -map 0:v -map 1:a -c:v copy -c:a mp2 -b:a 192k -ac 2 -streamid 0:0x1ff -streamid 1:0x200 \
  -map_metadata -1 -fflags +bitexact -flags +bitexact -f mpegts "$out"
