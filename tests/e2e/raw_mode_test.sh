#!/usr/bin/env bash
# "-raw": the audio payload of every stream, without headers, in file series of their own.
source "$(dirname "$0")/lib.sh"

start_sim sim --speed 1 --loop
start=$(date +%s.%N)
start_recording -host 127.0.0.1 -port "$SIM_PORT" -nos -q -raw -p 200 201
sleep 5
stop_recording
elapsed=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
expect_status 0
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
for f in vts_01_s0_p0.mpg vts_01_s1_p0.mpg; do
  errors=$(ffmpeg -nostdin -v error -i "$f" -f null - 2>&1 || echo failed)
  [ -z "$errors" ] || fail "$f decodes with errors: $errors"
  duration=$(ffmpeg -nostdin -i "$f" -f null - 2>&1 | sed -n 's/.*time=\([0-9:.]*\).*/\1/p' | tail -n 1 |
    awk -F: '{ print $1 * 3600 + $2 * 60 + $3 }')
  awk -v d="$duration" -v e="$elapsed" 'BEGIN { exit !(d > e - 1 && d < e + 1) }' ||
    fail "$f plays $duration s for a recording of $elapsed s"
  pass "$f decodes without errors and plays $duration s of $elapsed s"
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
