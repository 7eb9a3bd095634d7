#!/usr/bin/env bash
# "-retry": every file that a receiver drop ends holds every audio frame that arrived whole and no
# part of one that did not. The simulated receiver packs its audio without regard to frame
# boundaries (frames run across PES packets), so a drop leaves the last frame in a packet that the
# recorder has not listed yet, or cuts it. One table row per run: the drop, the mode, and for each
# file ps_check, ffmpeg without a line, and whole frames in every audio stream.
# Usage: drop_frames_test.sh ROW
source "$(dirname "$0")/lib.sh"

row=${1:?row}
# The sample's audio is constant-rate: MPEG audio 192 kbit/s and AC-3 448 kbit/s at 48 kHz, so
# every frame is 576 or 1792 bytes and a stream of whole frames is a multiple of that.
mpeg_frame=576
ac3_frame=1792

whole_frames() {
  local what=$1 bytes=$2 frame=$3
  [ "$bytes" -gt 0 ] || fail "$what: no audio"
  [ $((bytes % frame)) -eq 0 ] || fail "$what: $bytes bytes, $((bytes % frame)) bytes of a cut frame at the end"
  pass "$what: $((bytes / frame)) whole frames"
}

decodes_as() {
  local format=$1 file=$2 errors
  errors=$(ffmpeg -nostdin -v error -f "$format" -i "$file" -f null - 2>&1 || echo "ffmpeg failed")
  [ -z "$errors" ] || fail "ffmpeg reports errors decoding $file: $errors"
  pass "ffmpeg decodes $file without errors"
}

# The elementary stream of the program stream's audio stream with stream id ID.
demuxed() { ffmpeg -nostdin -v error -i "$1" -map "0:i:$2" -c copy -f data - ; }

check_program_streams() {
  for f in "$@"; do
    "$PS_CHECK" --quiet --expect-streams 3 "$f" > check.txt || fail "$f: $(cat check.txt)"
    decodes_clean "$f"
    demuxed "$f" 0x1c0 > "$f.mp2"
    whole_frames "$f MPEG audio" "$(stat -c %s "$f.mp2")" $mpeg_frame
    demuxed "$f" 0x80 > "$f.ac3"
    whole_frames "$f AC-3" "$(stat -c %s "$f.ac3")" $ac3_frame
  done
}

check_pes_series() {
  local f
  for f in $(series vts_01_s1_p*.vob) $(series vts_01_s2_p*.vob); do
    "$PS_CHECK" --quiet --pes "$f" > check.txt || fail "$f: $(cat check.txt)"
    pes_payloads "$f" > "$f.es"
  done
  for f in $(series vts_01_s1_p*.vob); do
    decodes_as mp3 "$f.es"
    whole_frames "$f" "$(stat -c %s "$f.es")" $mpeg_frame
  done
  for f in $(series vts_01_s2_p*.vob); do
    decodes_as ac3 "$f.es"
    whole_frames "$f" "$(stat -c %s "$f.es")" $ac3_frame
  done
}

check_raw_series() {
  local f
  for f in $(series vts_01_s0_p*.mpg); do
    decodes_as mp3 "$f"
    whole_frames "$f" "$(stat -c %s "$f")" $mpeg_frame
  done
  for f in $(series vts_01_s1_p*.mpg); do
    decodes_as ac3 "$f"
    whole_frames "$f" "$(stat -c %s "$f")" $ac3_frame
  done
}

wait_for_gap() {
  for _ in $(seq 300); do
    grep -q "recording again" rec.err 2>/dev/null && return 0
    recording_running || fail "quorix ended before recording again"
    sleep 0.1
  done
  fail "no gap line: $(cat rec.err)"
}

# Records with -retry until the drop has ended a file and the next one has begun, then SIGINT.
record_over_drop() {
  start_recording -host 127.0.0.1 -port "$SIM_PORT" -nos -q -nort -retry 1 "$@"
  wait_for_gap
  sleep 2
  stop_recording
  expect_status 0
  grep -q "^receiver lost at .*recording again at " rec.err || fail "no gap line: $(cat rec.err)"
}

carry=(--audio-pes-carry 700)
case $row in
  mux)  # the connections close: the last packets arrived whole but were never listed
    start_sim sim --loop "${carry[@]}" --down-after-seconds 4.1 --down-for-seconds 0
    record_over_drop -p 1ff 200 201
    [ "$(series vts_01_*.vob | wc -l)" -eq 2 ] || fail "files: $(ls)"
    check_program_streams $(series vts_01_*.vob)
    ;;
  mux_udp)  # datagrams stop: the last frame of each audio stream may be cut
    start_sim sim --loop "${carry[@]}" --down-after-seconds 3.3 --down-for-seconds 0
    record_over_drop -udp 31000 -p 1ff 200 201
    check_program_streams $(series vts_01_*.vob)
    ;;
  pes)
    start_sim sim --loop "${carry[@]}" --down-after-seconds 4 --down-for-seconds 0
    record_over_drop -pes -p 1ff 200 201
    check_pes_series
    ;;
  raw)
    start_sim sim --loop "${carry[@]}" --down-after-seconds 4 --down-for-seconds 0
    record_over_drop -raw -p 200 201
    check_raw_series
    ;;
  raw_cut)  # each connection closes after 100001 bytes, in the middle of a packet and a frame
    start_sim sim --loop "${carry[@]}" --close-after-bytes 100001
    record_over_drop -raw -p 200 201
    check_raw_series
    ;;
  *) fail "unknown row $row" ;;
esac
finish
