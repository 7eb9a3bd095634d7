#!/usr/bin/env bash
# A program stream recording with the streams delivered as UDP datagrams, and raw input logs.
source "$(dirname "$0")/lib.sh"

free_udp_base() {
  # Three consecutive free UDP ports above 1023.
  for _ in $(seq 50); do
    local base=$((20000 + RANDOM % 30000))
    if ! ss -uan | awk '{print $4}' | grep -Eq ":($base|$((base + 1))|$((base + 2)))\$"; then
      echo "$base"
      return
    fi
  done
  fail "no free UDP ports"
}

start_sim sim --speed 2 --loop
base=$(free_udp_base)
record 4 -host 127.0.0.1 -port "$SIM_PORT" -nos -q -udp "$base" -log -p 1ff 200 201
expect_status 0
for i in 0 1 2; do
  grep -q "request \"GET /[0-9a-f]*,$((base + i)) HTTP/1.0" sim.log || fail "no UDP request for port $((base + i)): $(cat sim.log)"
done
pass "UDP requests on ports $base, $((base + 1)), $((base + 2))"
"$PS_CHECK" --quiet --expect-streams 3 vts_01_1.vob > check.txt || fail "$(cat check.txt)"
decodes_clean vts_01_1.vob
for i in 0 1 2; do
  [ -s log.$i ] || fail "raw log log.$i missing"
done
head -c 4 log.1 | od -An -tx1 | grep -q "00 00 01 c0" || fail "log.1 does not begin with the audio PES: $(head -c 4 log.1 | od -An -tx1)"
pass "raw logs log.0 .. log.2 hold the PES bytes"
finish
