#!/usr/bin/env bash
# A program stream recording of video, MPEG audio and AC-3, ended by SIGINT.
source "$(dirname "$0")/lib.sh"

start_sim sim --speed 4 --loop
start_recording -host 127.0.0.1 -port "$SIM_PORT" -nos -debug -p 1ff 200 201
sleep 2
signal_recording USR1  # caught and ignored
sleep 2
recording_running || fail "SIGUSR1 ended the recording"
pass "SIGUSR1 leaves the recording running"
stop_recording
expect_status 0

[ "$(series vts_01_*.vob)" = "vts_01_1.vob" ] || fail "expected one file, got: $(series vts_01_*.vob)"
"$PS_CHECK" --expect-streams 3 vts_01_1.vob > check.txt || fail "pack checker: $(cat check.txt)"
pass "pack structure"

[ "$(codecs vts_01_1.vob)" = "ac3 mp2 mpeg2video " ] || fail "streams seen by ffprobe: $(codecs vts_01_1.vob)"
pass "ffprobe sees mpeg2video, mp2 and ac3"
decodes_clean vts_01_1.vob

# The stop waits for a sequence header, and every group of pictures of the sample begins with one:
# the recording holds whole groups only. Group sizes in display order must follow the sample's;
# the last group lacks at most the two B-frames that come after the next sequence header.
expected=($(gop_sizes "$SAMPLE"))
recorded=($(gop_sizes vts_01_1.vob))
last=$((${#recorded[@]} - 1))
[ "$last" -ge 1 ] || fail "too few groups of pictures: ${recorded[*]}"
for i in $(seq 0 $last); do
  want=${expected[$((i % ${#expected[@]}))]}
  got=${recorded[$i]}
  if [ "$i" -lt "$last" ]; then
    [ "$got" -eq "$want" ] || fail "group $i has $got frames, the sample's has $want: ${recorded[*]}"
  else
    [ "$got" -eq "$want" ] || [ "$got" -eq $((want - 2)) ] || fail "last group cut: $got of $want frames"
  fi
done
pass "recording ends just before a sequence header (${#recorded[@]} groups)"

grep -Eq '[0-9]{3}:[0-9]{2}( rt:[0-9]{4,} bf:[0-9]{5,} dd: *-?[0-9]+\.[0-9] pd: *[0-9]+ rb: *[0-9]+ pl: *-?[0-9]+){3}' rec.err || fail "no progress line with status fields in: $(head -c 300 rec.err)"
pass "progress line with long status fields"
finish
