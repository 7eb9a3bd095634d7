#!/usr/bin/env bash
# Pauses of the recorder itself or of its output are no silence of the receiver: a process stopped
# for 5 s, or an output whose reader stands still for 10 s, holds the input back and the recording
# goes on once they continue.
source "$(dirname "$0")/lib.sh"

start_sim sim --speed 1 --loop

# seconds of video in a program stream file, as the pack checker counts them
video_seconds() {
  "$PS_CHECK" "$1" | sed -n 's/.*stream e0:.*pts \([0-9.]*\) \.\. \([0-9.]*\) s.*/\1 \2/p' | awk '{ print $2 - $1 }'
}

# The recording ended orderly with nothing but its summary, FILE is whole and decodes, and it holds
# more than MIN seconds of video: what arrived after the pause was recorded.
expect_went_on() {
  local file=$1 min=$2 seconds
  expect_status 0
  [ -z "$(grep -v "^recorded " rec.err)" ] || fail "messages: $(cat rec.err)"
  "$PS_CHECK" --quiet --expect-streams 3 "$file" > check.txt || fail "$(cat check.txt)"
  decodes_clean "$file"
  seconds=$(video_seconds "$file")
  awk -v s="$seconds" -v min="$min" 'BEGIN { exit !(s > min) }' || fail "$file holds only $seconds s of video"
  pass "$file goes on after the pause: $seconds s of video"
}

mkdir stopped && cd stopped
start_recording -host 127.0.0.1 -port "$SIM_PORT" -nos -q -p 1ff 200 201
sleep 3
signal_recording STOP
sleep 5
signal_recording CONT
sleep 3
stop_recording
expect_went_on vts_01_1.vob 8
cd ..

mkdir blocked && cd blocked
mkfifo out.pipe
cat out.pipe > out.vob &
READER=$!
start_recording -host 127.0.0.1 -port "$SIM_PORT" -nos -q -o - -p 1ff 200 201 > out.pipe
sleep 2
signal_child STOP "$READER"
sleep 10
signal_child CONT "$READER"
sleep 3
stop_recording
wait "$READER"
expect_went_on out.vob 12
cd ..
finish
