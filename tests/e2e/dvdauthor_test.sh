#!/usr/bin/env bash
# A recording of four streams (video and three audio) is accepted by dvdauthor as a PAL title.
source "$(dirname "$0")/lib.sh"

start_sim sim --speed 4 --loop
record 4 -host 127.0.0.1 -port "$SIM_PORT" -nos -q -p 1ff 200 201 200
expect_status 0
"$PS_CHECK" --quiet --expect-streams 4 vts_01_1.vob > check.txt || fail "$(cat check.txt)"
pass "four streams recorded"

export VIDEO_FORMAT=PAL
dvdauthor -o dvd -t vts_01_1.vob > dvdauthor.log 2>&1 || fail "dvdauthor -t failed: $(tail -20 dvdauthor.log)"
grep -qi "no VOBUs found" dvdauthor.log && fail "dvdauthor found no VOBUs: $(tail -20 dvdauthor.log)"
dvdauthor -o dvd -T >> dvdauthor.log 2>&1 || fail "dvdauthor -T failed: $(tail -20 dvdauthor.log)"
[ -s dvd/VIDEO_TS/VTS_01_1.VOB ] && [ -s dvd/VIDEO_TS/VIDEO_TS.IFO ] || fail "no DVD structure: $(ls -R dvd)"
pass "dvdauthor builds a title from the recording"
finish
