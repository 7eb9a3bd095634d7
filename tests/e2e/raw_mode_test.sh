#!/usr/bin/env bash
# "-raw": the audio payload of every stream, without headers, in file series of their own.
source "$(dirname "$0")/lib.sh"

start_sim sim --speed 1 --loop
start_recording -host 127.0.0.1 -port "$SIM_PORT" -nos -q -raw -p 200 201
sleep 5
stop_recording
expect_status 0
summary=$(tail -n 1 rec.err)
written=$(sed -n 's/^recorded [0-9:]*: 2 files, \([0-9]*\) bytes written;.*/\1/p' <<< "$summary")
[ -n "$written" ] || fail "summary line: $(cat rec.err)"
[ "$(ls | grep '\.mpg$' | sort | tr '\n' ' ')" = "vts_01_s0_p0.mpg vts_01_s1_p0.mpg " ] || fail "files: $(ls)"
read -r first second < <(od -An -tx1 -N 2 vts_01_s0_p0.mpg)
[ "$first" = ff ] && [ $((0x$second & 0xfc)) -eq $((0xfc)) ] ||
  fail "the MPEG audio file does not begin with a frame header: $(od -An -tx1 -N 4 vts_01_s0_p0.mpg)"
[ "$(od -An -tx1 -N 2 vts_01_s1_p0.mpg | tr -d ' \n')" = "0b77" ] ||
  fail "the AC-3 file does not begin with a sync frame: $(od -An -tx1 -N 4 vts_01_s1_p0.mpg)"
pass "elementary streams beginning with a frame header and an AC-3 sync frame"
[ "$(ffprobe -v error -f mp3 -show_entries stream=codec_name -of default=nw=1:nk=1 vts_01_s0_p0.mpg)" = mp2 ] ||
  fail "ffprobe does not see Layer II audio"
[ "$(ffprobe -v error -f ac3 -show_entries stream=codec_name -of default=nw=1:nk=1 vts_01_s1_p0.mpg)" = ac3 ] ||
  fail "ffprobe does not see AC-3"
sizes=$(( $(stat -c %s vts_01_s0_p0.mpg) + $(stat -c %s vts_01_s1_p0.mpg) ))
[ "$sizes" -eq "$written" ] || fail "the files hold $sizes bytes, the summary says $written: $summary"
pass "the files hold the $written bytes of the summary"
# How long the recording ran depends on the machine's load; what is judged is the content: every
# byte of a file plays as audio (its duration at its bit rate is its size, within a frame), and
# the file holds the payload of what the recorder says it received for its PID, short only of the
# PES headers and the cut frames at both ends. A lost or repeated stretch breaks one or the other.
for row in "vts_01_s0_p0.mpg 0x200 1152" "vts_01_s1_p0.mpg 0x201 3840"; do
  read -r f pid frame_limit <<< "$row"
  errors=$(ffmpeg -nostdin -v error -i "$f" -f null - 2>&1 || echo failed)
  [ -z "$errors" ] || fail "$f decodes with errors: $errors"
  duration=$(ffmpeg -nostdin -i "$f" -f null - 2>&1 | sed -n 's/.*time=\([0-9:.]*\).*/\1/p' | tail -n 1 |
    awk -F: '{ print $1 * 3600 + $2 * 60 + $3 }')
  rate=$(ffprobe -v error -show_entries stream=bit_rate -of default=nw=1:nk=1 "$f")
  size=$(stat -c %s "$f")
  received=$(sed -n "s/.* PID $pid \([0-9]*\) bytes received.*/\1/p" <<< "$summary")
  [ -n "$received" ] || fail "no bytes received for PID $pid in the summary: $summary"
  awk -v d="$duration" -v r="$rate" -v s="$size" -v l="$frame_limit" 'BEGIN { p = d * r / 8; exit !(s > 0 && p > s - l && p < s + l) }' ||
    fail "$f plays $duration s at $rate bit/s, but holds $size bytes"
  awk -v s="$size" -v r="$received" -v l="$frame_limit" 'BEGIN { exit !(s <= r && r - s <= r / 10 + 3 * l) }' ||
    fail "$f holds $size bytes of the $received received for PID $pid"
  pass "$f decodes without errors and plays $duration s: its $size bytes of the $received received"
done
# A video PID: -raw takes audio PIDs only, and the context line says so, whichever place it has.
for pids in "1ff" "200 1ff"; do
  mkdir "video_${pids// /_}" && cd "video_${pids// /_}"
  read -ra list <<< "$pids"
  number=$(( ${#list[@]} - 1 ))
  REC_STATUS=0
  "$QUORIX" -host 127.0.0.1 -port "$SIM_PORT" -nos -q -raw -p "${list[@]}" 2> rec.err || REC_STATUS=$?
  [ "$REC_STATUS" -eq 1 ] || fail "-raw -p $pids: status $REC_STATUS, expected 1: $(cat rec.err)"
  tail -n 2 rec.err | head -n 1 | grep -Eq "^stream $number \\(audio, PID 0x1ff, 127\\.0\\.0\\.1:$SIM_PORT, TCP\\): [0-9]+ bytes received, silent for [0-9.]+ s; no audio frame found in it: -raw takes audio PIDs only\$" ||
    fail "-raw -p $pids: context line: $(cat rec.err)"
  # Whichever gives up first on the full buffer: the wait for the first unit or the scanner's search.
  tail -n 1 rec.err | grep -Eqx '(xlist::sid|SearchStreamId):? timeout wait for data' || fail "-raw -p $pids: message: $(cat rec.err)"
  [ -z "$(ls | grep -v '^rec.err$')" ] || fail "-raw -p $pids: files: $(ls)"
  pass "-raw -p $pids: \"$(tail -n 2 rec.err | head -n 1)\""
  cd ..
done
finish
