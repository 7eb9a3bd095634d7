#!/usr/bin/env bash
# The receiver control requests on port 80, in a private network namespace of the test's own.
source "$(dirname "$0")/private_network.sh"
source "$(dirname "$0")/lib.sh"

# The control interface receives the stop request at the start and the start request at the end.
start_sim sim --bind 127.0.0.7 --control-port 80 --control-log control.log --speed 4 --loop
record 3 -host 127.0.0.7 -port "$SIM_PORT" -q -p 1ff 200
expect_status 0
printf 'GET /control/zapto?stopsectionsd HTTP/1.0\r\n\r\nGET /control/zapto?startsectionsd HTTP/1.0\r\n\r\n' > expected.log
cmp -s control.log expected.log || fail "control requests differ: $(od -c control.log | head)"
"$PS_CHECK" --quiet vts_01_1.vob > check.txt || fail "$(cat check.txt)"
pass "stop request at the start, start request at the end, byte for byte"

# With "-nos" port 80 is never contacted.
mkdir nos && cd nos
record 2 -host 127.0.0.7 -port "$SIM_PORT" -q -nos -p 1ff 200
expect_status 0
cmp -s ../control.log ../expected.log || fail "-nos still sent a control request"
pass "-nos sends no control request"
cd ..

# A control interface that cannot be reached ends the run before any stream connection: the
# context line names it and the system's reason, the message follows unchanged. An unanswered port
# gives up after the connection time-out (the guard of 60 s only catches a hang: without a time-out
# the system retries for minutes).
# Rows: address|simulator options|reason in the context line
control_failures=(
  "127.0.0.8||Connection refused"
  "127.0.0.9|--control-port 80 --control-unanswered|Connection timed out (no answer in 3 s)"
)
for row in "${control_failures[@]}"; do
  IFS='|' read -r address options reason <<< "$row"
  mkdir "at_$address" && cd "at_$address"
  # shellcheck disable=SC2086
  start_sim sim --bind "$address" --speed 4 --loop $options
  start_recording -host "$address" -port "$SIM_PORT" -q -p 1ff 200
  for _ in $(seq 600); do recording_running || break; sleep 0.1; done
  recording_running && { signal_recording KILL; fail "$address: still connecting after 60 s"; }
  wait_recording
  expect_status 1
  printf 'control interface (%s:80): connect: %s\nerror to connect to socket\n' "$address" "$reason" > expected.err
  cmp -s rec.err expected.err || fail "$address: message: $(cat rec.err)"
  grep -q "connection from" sim.log && fail "$address: a stream connection was made: $(cat sim.log)"
  [ -z "$(ls vts_01_* 2>/dev/null)" ] || fail "$address: an output file was created"
  pass "$reason: \"error to connect to socket\" before any stream connection"
  cd ..
done

cd at_127.0.0.9
# SIGINT while that connection waits ends the run at once, with nothing recorded.
start_recording -host 127.0.0.9 -port "$SIM_PORT" -q -p 1ff 200
for _ in $(seq 200); do
  ss -Htn state syn-sent dst 127.0.0.9:80 | grep -q . && break
  sleep 0.05
done
ss -Htn state syn-sent dst 127.0.0.9:80 | grep -q . || fail "quorix never tried the control port"
signal_recording INT
wait_recording
expect_status 0
[ "$(cat rec.err)" = "stopped while connecting to the control interface: nothing recorded" ] ||
  fail "message: $(cat rec.err)"
[ -z "$(ls vts_01_* 2>/dev/null)" ] || fail "an output file was created"
pass "SIGINT during the control connection ends the run"

# A streaming port that drops connection attempts gives up after the same time-out.
start_recording -host 127.0.0.9 -port 80 -nos -q -p 1ff 200
for _ in $(seq 600); do recording_running || break; sleep 0.1; done
recording_running && { signal_recording KILL; fail "still connecting to the stream port after 60 s"; }
wait_recording
expect_status 1
printf 'stream 0 (video, PID 0x1ff, 127.0.0.9:80, TCP): connect: Connection timed out (no answer in 3 s)\nerror to connect to socket\n' > expected.err
cmp -s rec.err expected.err || fail "unanswered stream port: $(cat rec.err)"
pass "unanswered stream port: time-out, context line, \"error to connect to socket\""
cd ..

# A control interface that is gone at the end: the complete recording keeps status 0, and the
# failed start request says why.
mkdir gone && cd gone
start_sim control --bind 127.0.0.10 --port 0 --control-port 80 --control-log requests.log
control_sim=${SIM_PIDS[-1]}
start_sim streams --bind 127.0.0.10 --speed 4 --loop
start_recording -host 127.0.0.10 -port "$SIM_PORT" -q -p 1ff 200
for _ in $(seq 100); do [ -s requests.log ] && break; sleep 0.05; done
[ -s requests.log ] || fail "no stop request arrived"
signal_child TERM "$control_sim"
wait "$control_sim" || true
sleep 2
stop_recording
expect_status 0
grep -Eq '^recorded [0-9]{3}:[0-9]{2}: 1 file, [0-9]+ bytes written; ' rec.err || fail "no summary: $(cat rec.err)"
tail -n 2 rec.err > last.err
printf 'control interface (127.0.0.10:80): connect: Connection refused\nerror to connect to socket\n' > expected.err
cmp -s last.err expected.err || fail "message: $(cat rec.err)"
"$PS_CHECK" --quiet vts_01_1.vob > check.txt || fail "$(cat check.txt)"
pass "control interface gone at the end: status 0, its message, a complete file"
finish
