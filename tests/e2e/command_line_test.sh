#!/usr/bin/env bash
# Command lines with a value that is not a whole number in its option's range, against a receiver
# that listens on its streaming port and on its control interface (port 80, in a private network
# namespace of the test's own): each ends with status 255 and the message that names the option
# and the value, before anything is connected or created.
source "$(dirname "$0")/private_network.sh"
source "$(dirname "$0")/lib.sh"

start_sim sim --bind 127.0.0.7 --control-port 80 --control-log control.log --speed 4 --loop
hint="run 'quorix -h' for usage information"
minutes="a whole number of minutes from 1 to 35791394"
recording_minutes="a whole number of minutes from 0 to 35791394"
pid="a hexadecimal PID from 0 to 1fff"

# Rows: the arguments after -host and -port|the first line of standard error
rows=(
  "-m abc -p 1ff 200|-m: 'abc' is not $recording_minutes"
  "-m -1 -p 1ff 200|-m: '-1' is not $recording_minutes"
  "-p 1ff 200 -m 90x|-m: '90x' is not $recording_minutes"
  "-s abc -p 1ff 200|-s: 'abc' is not a whole number of megabytes from 0 to 2147483647"
  "-p 1ff -port abc|-port: 'abc' is not a port number from 1 to 65535"
  "-p 1ff -port 70000|-port: '70000' is not a port number from 1 to 65535"
  "-p 1ff -udp 80|-udp: '80' is not a UDP port number from 1024 to 65535"
  "-p 1ff 200 -udp 65535|-udp: '65535' is not a UDP port number from 1024 to 65534"
  "-p 1ff zz|-p: 'zz' is not $pid"
  "-p 1ff 0x20000|-p: '0x20000' is not $pid"
  "-p 1ff 200 news.vob|-p: 'news.vob' is not $pid"
  "-retry 0 -p 1ff|-retry: '0' is not $minutes"
  "-pes -raw -p 200|-pes and -raw cannot be used together"
)
for row in "${rows[@]}"; do
  IFS='|' read -r arguments message <<< "$row"
  read -ra args <<< "$arguments"
  mkdir run && cd run
  REC_STATUS=0
  "$QUORIX" -host 127.0.0.7 -port "$SIM_PORT" "${args[@]}" > rec.out 2> rec.err || REC_STATUS=$?
  [ "$REC_STATUS" -eq 255 ] || fail "$arguments: status $REC_STATUS, expected 255"
  printf '%s\n%s\n' "$message" "$hint" > expected.err
  cmp -s rec.err expected.err || fail "$arguments: standard error: $(cat rec.err)"
  [ ! -s rec.out ] || fail "$arguments: standard output: $(cat rec.out)"
  [ "$(ls | sort | tr '\n' ' ')" = "expected.err rec.err rec.out " ] || fail "$arguments: files: $(ls)"
  ! grep -q 'connection from' ../sim.log || fail "$arguments: the streaming port was connected: $(cat ../sim.log)"
  [ ! -s ../control.log ] || fail "$arguments: a control request was sent: $(cat ../control.log)"
  pass "$arguments: status 255, \"$message\", nothing connected, no file"
  cd .. && rm -r run
done

# The same receiver sees a valid command line: the checks above watched the right ports.
record 2 -host 127.0.0.7 -port "$SIM_PORT" -q -m 1 -p 1ff 200
expect_status 0
grep -q 'connection from' sim.log || fail "the valid recording left no connection in the log"
grep -q 'stopsectionsd' control.log || fail "the valid recording sent no control request"
[ -s vts_01_1.vob ] || fail "the valid recording wrote no file"
pass "a valid command line connects to both ports and writes a file"
finish
