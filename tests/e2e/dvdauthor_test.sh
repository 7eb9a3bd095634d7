#!/usr/bin/env bash
# A "-dvd" recording of four streams with two AC-3 among them (video, MPEG audio, two AC-3) is
# accepted by dvdauthor as a PAL title: it sees each AC-3 stream as a channel of its own (sub-streams
# 0x80 and 0x81) and no audio time stamp moves backwards.
source "$(dirname "$0")/lib.sh"

# At four times real time for 3 s: some 12 s of the sample, across its first repetition, where
# every audio stream must go on without overlapping the end of the round before.
start_sim sim --speed 4 --loop
record 3 -host 127.0.0.1 -port "$SIM_PORT" -nos -q -dvd -p 1ff 200 201 201
expect_status 0
"$PS_CHECK" --quiet --dvd --expect-streams 4 vts_01_1.vob > check.txt || fail "$(cat check.txt)"
pass "four streams recorded"

export VIDEO_FORMAT=PAL
dvdauthor -o dvd -t vts_01_1.vob > dvdauthor.log 2>&1 || fail "dvdauthor -t failed: $(tail -20 dvdauthor.log)"
grep -qi "no VOBUs found" dvdauthor.log && fail "dvdauthor found no VOBUs: $(tail -20 dvdauthor.log)"
backwards=$(grep -c "moves backwards" dvdauthor.log || true)
[ "$backwards" -eq 0 ] || fail "dvdauthor: $backwards audio time stamps move backwards: $(grep -m3 'moves backwards' dvdauthor.log)"
pass "dvdauthor: no audio time stamp moves backwards"
channels=$(grep -c "INFO: Audio ch [0-9]* format: ac3" dvdauthor.log || true)
[ "$channels" -eq 2 ] || fail "dvdauthor sees $channels AC-3 channels, expected 2: $(grep 'Audio ch' dvdauthor.log)"
pass "dvdauthor sees two AC-3 channels"
dvdauthor -o dvd -T >> dvdauthor.log 2>&1 || fail "dvdauthor -T failed: $(tail -20 dvdauthor.log)"
[ -s dvd/VIDEO_TS/VTS_01_1.VOB ] && [ -s dvd/VIDEO_TS/VIDEO_TS.IFO ] || fail "no DVD structure: $(ls -R dvd)"
pass "dvdauthor builds a title from the recording"
finish
