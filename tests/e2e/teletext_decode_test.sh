#!/usr/bin/env bash
# Teletext subtitles to SRT, judged by ffmpeg's teletext decoder and mkvmerge's teletext
# conversion on the test material: the same cues, the text identical, start and end within one
# frame (40 ms) of theirs once the stream's origin is taken off; once with the time stamps of
# tools/sample/sample.ts and once with a PTS wrap 3 s in. The decoder reads the teletext PID both
# from the transport stream and as the simulated receiver serves it.
source "$(dirname "$0")/lib.sh"
: "${TELETEXT_SAMPLE:?}" "${TELETEXT_SRT_DRIVER:?}"
for tool in ffmpeg ffprobe mkvmerge mkvextract; do
  command -v "$tool" > /dev/null || { echo "SKIP: $tool not found"; exit 77; }
done

source "$(dirname "$0")/srt_cues.sh"

# The generator: the same bytes every time, its usage, and what it refuses.
"$TELETEXT_SAMPLE" --out again.ts
"$TELETEXT_SAMPLE" --out again2.ts --first-pts 129600
cmp -s again.ts again2.ts || fail "the generator wrote other bytes the second time"
"$TELETEXT_SAMPLE" --help > help.txt || fail "--help ended with status $?"
[ "$(head -1 help.txt)" = "usage: teletext-sample --out FILE.ts [--first-pts TICKS]" ] || fail "--help: $(head -1 help.txt)"
# refused MESSAGE ARGUMENTS...: status 2, the message as the first line, then the usage.
refused() {
  local message=$1 status=0
  shift
  "$TELETEXT_SAMPLE" "$@" > refused.out 2> refused.err || status=$?
  [ "$status" -eq 2 ] || fail "teletext-sample $*: status $status, expected 2"
  [ "$(head -1 refused.err)" = "$message" ] || fail "teletext-sample $*: $(head -1 refused.err)"
  [ "$(sed -n 2p refused.err)" = "usage: teletext-sample --out FILE.ts [--first-pts TICKS]" ] || fail "teletext-sample $*: no usage"
}
refused "teletext-sample: --first-pts: '8589934592' is not a PTS from 0 to 8589934591" --out x.ts --first-pts 8589934592
refused "teletext-sample: --first-pts: '12a' is not a PTS from 0 to 8589934591" --out x.ts --first-pts 12a
refused "teletext-sample: --out FILE is required" --first-pts 0
refused "teletext-sample: unknown option --pid" --out x.ts --pid 204
refused "teletext-sample: missing value after --out" --out
[ ! -e x.ts ] || fail "a refused command line wrote x.ts"
pass "the generator writes the same bytes again, explains itself and refuses what is wrong"

for case in sample:129600 wrap:$((WRAP - 3 * 90000)); do
  name=${case%%:*} first=${case#*:}
  "$TELETEXT_SAMPLE" --out "$name.ts" --first-pts "$first"
  # The origin players take: the stream's first time stamp, which ffprobe gives unwrapped.
  start_pts=$(ffprobe -v error -select_streams s:0 -show_entries stream=start_pts -of default=nw=1:nk=1 "$name.ts" | sed -n 1p)
  origin=$(( (start_pts % WRAP + WRAP) % WRAP ))
  [ "$origin" -eq "$first" ] || fail "$name: ffprobe's first PTS $origin, the generator's $first"

  "$TELETEXT_SRT_DRIVER" "$name.ts" 203/888 "$name.ours" "$origin"
  cues "$name.ours.srt" > "$name.ours.cues"

  ffmpeg -nostdin -v error -y -fix_sub_duration -txt_format text -txt_page 888 -i "$name.ts" -map 0:s "$name.ffmpeg.srt"
  cues "$name.ffmpeg.srt" > "$name.ffmpeg.cues"
  same_cues "$name.ours.cues" "$name.ffmpeg.cues" "$name, ffmpeg"

  # mkvmerge keeps the stream's own times: the origin comes off here.
  mkvmerge -q -o "$name.mkv" "$name.ts"
  mkvextract -q "$name.mkv" tracks "0:$name.mkvmerge.srt"
  cues "$name.mkvmerge.srt" $(( origin / 90 )) > "$name.mkvmerge.cues"
  same_cues "$name.ours.cues" "$name.mkvmerge.cues" "$name, mkvmerge"
done

# What a recording receives: the PID as the simulated receiver serves it.
SIM_TS=sample.ts start_sim sim --speed 0
exec 3<> "/dev/tcp/127.0.0.1/$SIM_PORT"
printf 'GET /203 HTTP/1.0\r\n\r\n' >&3
cat <&3 > served.pes
exec 3<&-
"$TELETEXT_SRT_DRIVER" --pes served.pes 203/888 served "$((129600))"
cmp -s served.srt sample.ours.srt || fail "the served PID decodes otherwise: $(diff served.srt sample.ours.srt | head -5)"
pass "the PID as served decodes to the same cues"
finish
