#!/usr/bin/env bash
# A receiver that goes silent and comes back: silences of 1.5 and 2.5 s are ridden out, one of 4 s
# ends the recording with the waiting operation's message and status 1; files stay whole. And
# "-pes" with input faster than real time keeps every stream's drain going.
source "$(dirname "$0")/lib.sh"

timeouts='^(SearchStreamId: timeout wait for data|CopyBuffer: timeout waiting for data|xlist::getelem timeout wait for data|xlist::sid: timeout wait for data|m_fill_(video|audio): timeout waiting with all buffers filled)$'

# silence (s) | exit status
while read -r silence status; do
  mkdir "stall$silence" && cd "stall$silence"
  start_sim sim --speed 2 --loop --stall-after-bytes 1500000 --stall-for-seconds "$silence"
  start_recording -host 127.0.0.1 -port "$SIM_PORT" -nos -q -p 1ff 200 201
  # the video stalls after about 3 s of recording, and comes back after the silence
  for _ in $(seq 120); do grep -q "sending again" sim.log && break; recording_running || break; sleep 0.1; done
  grep -q "silent for" sim.log || fail "the receiver did not stall: $(cat sim.log)"
  sleep 3
  if [ "$status" -eq 0 ]; then
    stop_recording
    [ -z "$(grep -v "^recorded " rec.err)" ] || fail "silence of $silence s: $(cat rec.err)"
  else
    wait_recording
    [ "$(wc -l < rec.err)" -le 3 ] && tail -n 1 rec.err | grep -Eq "$timeouts" || fail "silence of $silence s: $(cat rec.err)"
  fi
  expect_status "$status"
  "$PS_CHECK" --quiet --expect-streams 3 vts_01_1.vob > check.txt || fail "$(cat check.txt)"
  decodes_clean vts_01_1.vob
  pass "a silence of $silence s: status $status $(tail -n 1 rec.err)"
  cd ..
done <<'TABLE'
1.5 0
2.5 0
4 1
TABLE

# "-pes" as fast as the receiver can send: every series grows, none of the lists times out.
mkdir fast && cd fast
start_sim sim --speed 0 --loop
start_recording -host 127.0.0.1 -port "$SIM_PORT" -nos -q -pes -loop -s 20 -p 1ff 200 201
sleep 8
stop_recording
expect_status 0
[ -z "$(grep -v "^recorded " rec.err)" ] || fail "messages: $(cat rec.err)"
for s in 0 1 2; do
  files=$(ls vts_01_s${s}_p*.vob)
  for f in $files; do
    "$PS_CHECK" --quiet --pes "$f" > check.txt || fail "$f: $(cat check.txt)"
  done
done
# (a video file after a size split begins wherever the limit fell, so only the audio is decoded)
for f in vts_01_s1_p*.vob; do decodes_clean "$f"; done
pass "-pes faster than real time: every series whole"
cd ..
finish
