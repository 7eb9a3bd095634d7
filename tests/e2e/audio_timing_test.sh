#!/usr/bin/env bash
# Audio time stamps in the program stream: AC-3 at 640 kbit/s with several frames per PES packet
# (its rate comes from the sync frames, not from the 448 kbit/s default) and MPEG audio with
# larger packets; the time stamps of every audio stream rise strictly from pack to pack.
source "$(dirname "$0")/lib.sh"

SAMPLE_DURATION=4 SAMPLE_AC3_BITRATE=640k SAMPLE_PES_PAYLOAD_SIZE=8000 bash "$MAKE_SAMPLE" variant.ts
SIM_TS=variant.ts start_sim sim --speed 4 --loop
record 4 -host 127.0.0.1 -port "$SIM_PORT" -nos -q -p 1ff 200 201
expect_status 0
"$PS_CHECK" --expect-streams 3 vts_01_1.vob > check.txt || fail "$(cat check.txt)"
for id in bd c0; do
  grep -Eq "stream $id: .*, 0 non-rising pts" check.txt || fail "stream $id: $(grep "stream $id" check.txt)"
done
pass "audio PTS rise strictly: $(grep -E 'stream (bd|c0)' check.txt | tr -s ' ' | tr '\n' ';')"
grep -q "audio pts gap" rec.err && fail "gap warnings: $(grep 'audio pts gap' rec.err | head -3)"
decodes_clean vts_01_1.vob
finish
