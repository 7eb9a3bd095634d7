#!/usr/bin/env bash
# DVD-Video carries audio at 48 kHz only: with -dvd, MPEG audio at 44.1 kHz gets one warning line
# that names its PID (and the AC-3 beside it at 48 kHz none), and the recording goes on with every
# stream; without -dvd the same streams are taken without a word.
source "$(dirname "$0")/lib.sh"

SAMPLE_DURATION=6 SAMPLE_MP2_RATE=44100 bash "$MAKE_SAMPLE" mp2_44k.ts
SIM_TS=$WORK/mp2_44k.ts
start_sim sim --speed 2

warning="-dvd: audio PID 0x200 is MPEG audio at 44100 Hz, DVD-Video allows 48000 Hz only"
for mode in dvd plain; do
  mkdir "$mode" && cd "$mode"
  options=(-host 127.0.0.1 -port "$SIM_PORT" -nos -q)
  [ "$mode" = dvd ] && options+=(-dvd)
  record 2 "${options[@]}" -p 1ff 200 201
  expect_status 0
  warnings=$(grep -c -- "Hz only" rec.err || true)
  if [ "$mode" = dvd ]; then
    [ "$warnings" -eq 1 ] && grep -qxF -- "$warning" rec.err || fail "-dvd: expected the one line '$warning', got: $(cat rec.err)"
    pass "-dvd: one warning line names PID 0x200"
  else
    [ "$warnings" -eq 0 ] || fail "without -dvd: $(grep -- "Hz only" rec.err)"
    pass "without -dvd: no warning"
  fi
  # The recording went on: both audio streams for as long as the video.
  rates=$(ffprobe -v error -select_streams a -show_entries stream=codec_name,sample_rate -of csv=p=0 vts_01_1.vob | sort | tr '\n' ' ')
  [ "$rates" = "ac3,48000 mp2,44100 " ] || fail "$mode: audio streams in the recording: $rates"
  frames=$(ffprobe -v error -select_streams a:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 vts_01_1.vob)
  [ "$frames" -gt 100 ] || fail "$mode: only $frames audio packets"
  pass "$mode: the recording holds MPEG audio at 44.1 kHz and AC-3 at 48 kHz, $frames packets of the first"
  cd ..
done
finish
