#!/bin/sh
# Makes the sample transport stream that quorix-sim serves in tests and demos.
# Synthetic sources only, so the file can be remade anywhere ffmpeg exists.
#
# Usage: make_sample.sh [OUTPUT]        (default: sample.ts beside this script)
# Environment overrides, for test variants:
#   SAMPLE_DURATION          seconds (default 7.68)
#   SAMPLE_VIDEO_BITRATE     (default 3M)
#   SAMPLE_VIDEO_MAXRATE     the rate the sequence header declares (default SAMPLE_VIDEO_BITRATE)
#   SAMPLE_MP2_BITRATE       (default 192k)
#   SAMPLE_MP2_RATE          MPEG audio sample rate (default 48000)
#   SAMPLE_AC3_BITRATE       (default 448k)
#   SAMPLE_PES_PAYLOAD_SIZE  bytes of audio gathered into one PES packet (default 2930)
#   SAMPLE_SIZE              picture size (default 720x576)
#   SAMPLE_ASPECT            display aspect ratio (default 16:9)
#   SAMPLE_RATE              frames per second (default 25)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/sample.ts}
duration=${SAMPLE_DURATION:-7.68}
video_bitrate=${SAMPLE_VIDEO_BITRATE:-3M}
video_maxrate=${SAMPLE_VIDEO_MAXRATE:-$video_bitrate}
mp2_bitrate=${SAMPLE_MP2_BITRATE:-192k}
mp2_rate=${SAMPLE_MP2_RATE:-48000}
ac3_bitrate=${SAMPLE_AC3_BITRATE:-448k}
pes_payload_size=${SAMPLE_PES_PAYLOAD_SIZE:-2930}
size=${SAMPLE_SIZE:-720x576}
aspect=${SAMPLE_ASPECT:-16:9}
rate=${SAMPLE_RATE:-25}

command -v ffmpeg >/dev/null || { echo "make_sample.sh: ffmpeg not found" >&2; exit 1; }

# quorix-sim loops the file by the video's span: each audio stream must end within it, or its
# last frames overlap the next round's first (and an authoring tool sees time go backwards). So
# each gets the whole frames that fit: MPEG audio frames of 1152 samples, AC-3 of 1536. The
# default span, 7.68 s, is a multiple of 0.48 s, which video frames (40 ms), MPEG audio frames
# (24 ms) and AC-3 frames (32 ms) all divide: every stream fills it, and a loop leaves no gap.
mp2_samples_per_frame=1152
ac3_samples_per_frame=1536
ac3_rate=48000
whole_frames() { awk -v d="$duration" -v rate="$1" -v n="$2" 'BEGIN { printf "%d", d * rate / n }'; }
mp2_frames=$(whole_frames "$mp2_rate" "$mp2_samples_per_frame")
ac3_frames=$(whole_frames "$ac3_rate" "$ac3_samples_per_frame")

# Two tones per audio stream (left/right differ) so a wrongly mixed or
# swapped channel is audible when someone listens to a recording.
ffmpeg -nostdin -hide_banner -loglevel error -y \
  -f lavfi -i "testsrc2=size=$size:rate=$rate:duration=$duration" \
  -f lavfi -i "aevalsrc=sin(440*2*PI*t)|sin(554*2*PI*t):s=48000:d=$duration" \
  -f lavfi -i "aevalsrc=sin(330*2*PI*t)|sin(660*2*PI*t):s=48000:d=$duration" \
  -map 0:v -map 1:a -map 2:a \
  -c:v mpeg2video -pix_fmt yuv420p -aspect "$aspect" -bf 2 -g 12 \
    -b:v "$video_bitrate" -maxrate "$video_maxrate" -bufsize 1835k \
  -c:a:0 mp2 -b:a:0 "$mp2_bitrate" -ar:a:0 "$mp2_rate" -ac:a:0 2 \
  -c:a:1 ac3 -b:a:1 "$ac3_bitrate" -ar:a:1 "$ac3_rate" -ac:a:1 2 \
  -frames:a:0 "$mp2_frames" -frames:a:1 "$ac3_frames" \
  -streamid 0:0x1ff -streamid 1:0x200 -streamid 2:0x201 \
  -map_metadata -1 -fflags +bitexact -flags +bitexact \
  -pes_payload_size "$pes_payload_size" \
  -f mpegts "$out"
