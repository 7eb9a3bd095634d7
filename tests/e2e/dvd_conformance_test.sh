#!/usr/bin/env bash
# -dvd and video that DVD-Video does not allow, from small sources made here with ffmpeg: a
# 544x576 picture and a sequence header that declares 15 Mbit/s each give their warning once and
# the recording goes on; a change from 16:9 to 4:3 and back begins a new file at each change, so
# that each file holds one format (dvdauthor takes each alone without an aspect warning).
source "$(dirname "$0")/lib.sh"
: "${MAKE_SAMPLE:?}"
export VIDEO_FORMAT=PAL

# record_source TS SECONDS [quorix options...]: the looped source, recorded at four times real
# time and ended by SIGINT after SECONDS (each run with a simulator of its own).
SIMS=0
record_source() {
  local ts=$1 seconds=$2
  shift 2
  SIMS=$((SIMS + 1))
  SIM_TS=$ts start_sim "sim$SIMS" --speed 4 --loop
  record "$seconds" -host 127.0.0.1 -port "$SIM_PORT" -nos "$@"
  stop_sims
  expect_status 0
}

# expect_once LINE: the line is on standard error exactly once.
expect_once() {
  local count
  count=$(grep -cxF -- "$1" rec.err || true)
  [ "$count" -eq 1 ] || fail "'$1' written $count times: $(cat rec.err)"
  pass "once: $1"
}

SIZE_WARNING="-dvd: the video is 544x576, DVD-Video allows 720, 704 or 352 x 576 or 480 and 352 x 288 or 240: a disc marks it with another size, and players show it stretched"
RATE_WARNING="-dvd: the video's sequence header gives 15.00 Mbit/s, DVD-Video allows at most 9.8 Mbit/s: DVD players may stall or skip where the stream runs that fast"

SAMPLE_DURATION=2 SAMPLE_SIZE=544x576 bash "$MAKE_SAMPLE" narrow.ts
record_source narrow.ts 2 -dvd -p 1ff 200 201
expect_once "$SIZE_WARNING"
grep -q "Mbit/s\|frames/s" rec.err && fail "a warning besides the picture size's: $(cat rec.err)"
"$PS_CHECK" --quiet --dvd vts_01_1.vob > check.txt || fail "$(cat check.txt)"
pass "the 544x576 recording goes on and is whole"
rm -f vts_01_*.vob
record_source narrow.ts 1 -p 1ff 200 201
grep -q "^-dvd:" rec.err && fail "a -dvd warning without -dvd: $(cat rec.err)"
pass "no warning without -dvd"
rm -f vts_01_*.vob

SAMPLE_DURATION=2 SAMPLE_VIDEO_MAXRATE=15M bash "$MAKE_SAMPLE" fast.ts
record_source fast.ts 2 -dvd -p 1ff 200
expect_once "$RATE_WARNING"
grep -q "544x576\|frames/s" rec.err && fail "a warning besides the bit rate's: $(cat rec.err)"
rm -f vts_01_*.vob

# 4 s at 16:9, then 4 s at 4:3, one elementary stream with rising time stamps; looped, it changes
# back at each repetition.
bash "$(dirname "$MAKE_SAMPLE")/make_aspect_change.sh" change.ts
SIM_TS=change.ts start_sim change --speed 4 --loop
start_recording -host 127.0.0.1 -port "$SIM_PORT" -nos -dvd -p 1ff 200
# Two changes, whatever the time that takes: the third file has begun.
for _ in $(seq 300); do [ -s vts_01_3.vob ] && break; recording_running || break; sleep 0.1; done
stop_recording
stop_sims
expect_status 0
# One line per change, each file after the first begun by one.
files=$(ls vts_01_*.vob | wc -l)
changes=$(grep -cE '^-dvd: the video changes from 720x576 (16:9 to 720x576 4:3|4:3 to 720x576 16:9): a new file begins, for a titleset of its own$' rec.err || true)
[ "$changes" -eq $((files - 1)) ] || fail "$changes change lines for $files files: $(cat rec.err)"
pass "$changes changes announced, $files files"
expected=(16:9 4:3)
for i in $(seq "$files"); do
  file=vts_01_$i.vob
  aspect=$(ffprobe -v error -select_streams v -show_entries stream=display_aspect_ratio -of default=nw=1:nk=1 "$file")
  [ "$aspect" = "${expected[$(((i - 1) % 2))]}" ] || fail "$file is $aspect, expected ${expected[$(((i - 1) % 2))]}"
  rm -rf dvd
  dvdauthor -o dvd -t "$file" > dvdauthor.log 2>&1 || fail "dvdauthor -t $file: $(grep -v STAT dvdauthor.log | tail)"
  grep -q "attempt to update aspect ratio" dvdauthor.log && fail "$file holds two formats: $(grep aspect dvdauthor.log)"
  pass "$file holds $aspect only"
done
"$PS_CHECK" --quiet --dvd $(series vts_01_*.vob) > check.txt || fail "$(cat check.txt)"
pass "the series is whole"
finish
