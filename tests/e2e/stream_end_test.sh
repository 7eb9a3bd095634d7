#!/usr/bin/env bash
# Streams that stop delivering end the recording through a time-out, with status 1; bytes before
# the first packet are skipped.
source "$(dirname "$0")/lib.sh"

# Either the wait for the stopped stream's data ends the process, or, while the loop waits for that
# stream, another stream that still delivers fills its list and its scanner's wait for room ends it
# first: which deadline passes first is a matter of scheduling.
timeouts='^(SearchStreamId: timeout wait for data|CopyBuffer: timeout waiting for data|xlist::getelem timeout wait for data|xlist::sid: timeout wait for data|m_fill_(video|audio): timeout waiting with all buffers filled)$'

# A receiver that stalls: a time-out ends the process.
start_sim stall --speed 4 --loop --stall-after-bytes 1500000
start_recording -host 127.0.0.1 -port "$SIM_PORT" -nos -q -p 1ff 200 201
wait_recording
expect_status 1
tail -n 1 rec.err | grep -Eq "$timeouts" || fail "stalled stream: $(tail -n 3 rec.err)"
"$PS_CHECK" --quiet vts_01_1.vob > check.txt || fail "what was written before the stall: $(cat check.txt)"
pass "stalled receiver: $(tail -n 1 rec.err)"

# A receiver that closes the connections: the same, no hang and no crash.
mkdir closed && cd closed
start_sim closed --speed 4 --loop --close-after-bytes 1500000
start_recording -host 127.0.0.1 -port "$SIM_PORT" -nos -q -p 1ff 200 201
wait_recording
expect_status 1
tail -n 1 rec.err | grep -Eq "$timeouts" || fail "closed stream: $(tail -n 3 rec.err)"
pass "closed connections: $(tail -n 1 rec.err)"
cd ..

# A PID that never delivers anything: no output file, the list's time-out.
mkdir silent && cd silent
start_recording -host 127.0.0.1 -port "$SIM_PORT" -nos -q -p 1ff 1234
wait_recording
expect_status 1
tail -n 1 rec.err | grep -Eq "$timeouts" || fail "silent PID: $(tail -n 3 rec.err)"
[ -z "$(ls vts_01_* 2>/dev/null)" ] || fail "an output file was created"
pass "a PID without data creates no file: $(tail -n 1 rec.err)"
cd ..

# Garbage before the first PES packet is skipped.
mkdir garbage && cd garbage
start_sim garbage --speed 4 --loop --garbage 5000
record 3 -host 127.0.0.1 -port "$SIM_PORT" -nos -q -p 1ff 200 201
expect_status 0
"$PS_CHECK" --quiet --expect-streams 3 vts_01_1.vob > check.txt || fail "$(cat check.txt)"
decodes_clean vts_01_1.vob
cd ..
finish
