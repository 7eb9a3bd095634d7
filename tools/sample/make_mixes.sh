#!/bin/sh
# Makes a transport stream of one video and eight audio PIDs for the decoder buffer tests and
# benchmarks: 4 Mbit/s video (25 frames/s, groups of 12 with two B-pictures) as 0x1ff, and 0x200
# MPEG audio 192k, 0x201 AC-3 448k, 0x202 MPEG audio 384k, 0x203 AC-3 640k, 0x204 to 0x207 the same
# again; each audio stream a tone of its own. Synthetic sources only.
#
# Usage: make_mixes.sh OUTPUT [SECONDS]        (default 24 seconds)
set -eu

out=${1:?output file}
duration=${2:-24}
command -v ffmpeg >/dev/null || { echo "make_mixes.sh: ffmpeg not found" >&2; exit 1; }

set -- -f lavfi -i "testsrc2=size=720x576:rate=25:duration=$duration"
maps="-map 0:v"
codecs=""
ids="-streamid 0:0x1ff"
i=0
for audio in mp2:192k ac3:448k mp2:384k ac3:640k mp2:192k ac3:448k mp2:384k ac3:640k; do
  codec=${audio%%:*}
  rate=${audio#*:}
  set -- "$@" -f lavfi -i "aevalsrc=sin($((300 + 50 * i))*2*PI*t)|sin($((600 + 70 * i))*2*PI*t):s=48000:d=$duration"
  maps="$maps -map $((i + 1)):a"
  codecs="$codecs -c:a:$i $codec -b:a:$i $rate -ar:a:$i 48000 -ac:a:$i 2"
  ids="$ids -streamid $((i + 1)):$((0x200 + i))"
  i=$((i + 1))
done
# shellcheck disable=SC2086  # the option lists split into words on purpose
ffmpeg -nostdin -hide_banner -loglevel error -y "$@" $maps \
  -c:v mpeg2video -pix_fmt yuv420p -aspect 16:9 -bf 2 -g 12 -b:v 4M -maxrate 4M -bufsize 1835k \
  $codecs $ids \
  -map_metadata -1 -fflags +bitexact -flags +bitexact -pes_payload_size 2930 \
  -f mpegts "$out"
