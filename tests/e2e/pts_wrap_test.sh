#!/usr/bin/env bash
# Received time stamps that wrap past 2^33 during a recording: the output keeps rising.
source "$(dirname "$0")/lib.sh"

# The stream starts 3 s before the wrap; at four times real time the wrap comes early on.
start_sim sim --speed 4 --loop --pts-shift $(( (1 << 33) - 3 * 90000 ))
record 4 -host 127.0.0.1 -port "$SIM_PORT" -nos -q -p 1ff 200 201
expect_status 0
"$PS_CHECK" --expect-streams 3 vts_01_1.vob > check.txt || fail "$(cat check.txt)"
grep -Eq "scr 0\.000 \.\. (1[0-9]|[2-9][0-9])\." check.txt || fail "the recording did not run past the wrap: $(tail -1 check.txt)"
grep -q "pts gap" rec.err && fail "gap warnings at the wrap: $(grep 'pts gap' rec.err | head -3)"
pass "time stamps rise across the wrap: $(tail -1 check.txt)"
decodes_clean vts_01_1.vob
finish
