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

# Datagrams reordered, duplicated and sent from another port of the receiver's address: the
# recording takes each datagram once, in order, none from the other port; no loss is counted.
mkdir faults && cd faults
start_sim faults --speed 2 --loop --udp-reorder-every 5 --udp-duplicate-every 3 --udp-stray-every 7
base=$(free_udp_base)
record 4 -host 127.0.0.1 -port "$SIM_PORT" -nos -q -udp "$base" -p 1ff 200 201
expect_status 0
"$PS_CHECK" --quiet --expect-streams 3 vts_01_1.vob > check.txt || fail "faults: $(cat check.txt)"
decodes_clean vts_01_1.vob
grep -Eq '^recorded .*0xe0 PID 0x1ff [0-9]+ bytes received, 0 datagrams lost; 0xc0 PID 0x200 [0-9]+ bytes received, 0 datagrams lost; 0xbd PID 0x201 [0-9]+ bytes received, 0 datagrams lost$' rec.err ||
  fail "faults: loss counted: $(tail -n 1 rec.err)"
pass "reordered, duplicated and stray datagrams: whole streams, 0 datagrams lost"

# Every 20th datagram left out: the summary counts them, the recording goes on.
mkdir ../loss && cd ../loss
start_sim loss --speed 2 --loop --udp-drop-every 20
base=$(free_udp_base)
record 4 -host 127.0.0.1 -port "$SIM_PORT" -nos -q -udp "$base" -p 1ff 200 201
expect_status 0
video_lost=$(sed -n 's/^recorded .*0xe0 PID 0x1ff [0-9]* bytes received, \([0-9]*\) datagrams lost;.*/\1/p' rec.err)
video_bytes=$(sed -n 's/^recorded .*0xe0 PID 0x1ff \([0-9]*\) bytes received.*/\1/p' rec.err)
[ -n "$video_lost" ] && [ -n "$video_bytes" ] || fail "loss: no summary line: $(tail -n 1 rec.err)"
# One lost in 20 of the video datagrams sent: at least the full ones that came (1316 stream bytes
# each) and the lost ones; a few more, as the simulator sends a partly filled datagram before it
# waits for the next packet's time (at most one per PES packet, of 11 or more datagrams).
awk -v lost="$video_lost" -v bytes="$video_bytes" 'BEGIN { sent = bytes / 1316 + lost
  exit !(lost > 0 && lost >= sent / 20 - 2 && lost <= sent * 12 / 11 / 20 + 2) }' ||
  fail "loss: $video_lost video datagrams counted lost for $video_bytes bytes received"
pass "every 20th datagram dropped: $video_lost video datagrams counted lost"

# Senders as they are: before each stream's first datagram one comes from another port of the
# receiver's address; and the receiver begins its numbering anew just below the number expected
# (the datagram numbered 40 comes as 35, and so on from there). The recording takes the stream's
# datagrams only and follows the new numbering at once: the whole run, every datagram, none lost.
for row in foreign_first restart_near; do
  mkdir "../$row" && cd "../$row"
  case $row in
    foreign_first) faults=(--udp-foreign-first) ;;
    restart_near) faults=(--udp-restart 40=35) ;;
  esac
  start_sim "$row" --speed 2 --loop "${faults[@]}"
  base=$(free_udp_base)
  record 4 -host 127.0.0.1 -port "$SIM_PORT" -nos -q -udp "$base" -p 1ff 200 201
  expect_status 0
  [ "$(wc -l < rec.err)" -eq 1 ] || fail "$row: other lines: $(cat rec.err)"
  "$PS_CHECK" --quiet --expect-streams 3 vts_01_1.vob > check.txt || fail "$row: $(cat check.txt)"
  decodes_clean vts_01_1.vob
  grep -Eq '^recorded .*0xe0 PID 0x1ff [0-9]+ bytes received, 0 datagrams lost; 0xc0 PID 0x200 [0-9]+ bytes received, 0 datagrams lost; 0xbd PID 0x201 [0-9]+ bytes received, 0 datagrams lost$' rec.err ||
    fail "$row: $(tail -n 1 rec.err)"
  # At twice the speed, 4 s of recording hold about 8 s of the streams: far more than the time
  # before the first datagrams or the restart.
  duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 vts_01_1.vob)
  awk -v d="$duration" 'BEGIN { exit !(d > 4) }' || fail "$row: only $duration s recorded"
  pass "$row: the whole run recorded ($duration s), 0 datagrams lost"
done

# The receiver's numbering jumps 5000 ahead (the datagram numbered 40 comes as 5040, and so on),
# as when quorix could not read for a while: each stream counts the 5000 numbers skipped as lost
# and the recording goes on.
mkdir ../jump && cd ../jump
start_sim jump --speed 2 --loop --udp-restart 40=5040
base=$(free_udp_base)
record 4 -host 127.0.0.1 -port "$SIM_PORT" -nos -q -udp "$base" -p 1ff 200 201
expect_status 0
grep -Eq '^recorded .*0xe0 PID 0x1ff [0-9]+ bytes received, 5000 datagrams lost; 0xc0 PID 0x200 [0-9]+ bytes received, 5000 datagrams lost; 0xbd PID 0x201 [0-9]+ bytes received, 5000 datagrams lost$' rec.err ||
  fail "jump: $(tail -n 1 rec.err)"
"$PS_CHECK" --quiet --expect-streams 3 vts_01_1.vob > check.txt || fail "jump: $(cat check.txt)"
pass "a jump of 5000 sequence numbers: 5000 datagrams counted lost per stream"
finish
