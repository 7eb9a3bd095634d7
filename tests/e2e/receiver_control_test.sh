#!/usr/bin/env bash
# The receiver control requests on port 80, in a private network namespace of the test's own.
if [ -z "${QUORIX_IN_NAMESPACE:-}" ]; then
  if ! unshare -rn true 2>/dev/null; then
    echo "network namespaces are not available here: skipped"
    exit 77
  fi
  exec unshare -rn env QUORIX_IN_NAMESPACE=1 bash -c 'ip link set lo up && exec bash "$0"' "$(readlink -f "$0")"
fi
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

# Without a control interface the run ends before any stream connection.
mkdir unreachable && cd unreachable
start_sim sim2 --bind 127.0.0.8 --speed 4
start_recording -host 127.0.0.8 -port "$SIM_PORT" -q -p 1ff 200
wait_recording
expect_status 1
printf 'control interface (127.0.0.8:80): connect: Connection refused\nerror to connect to socket\n' > expected.err
cmp -s rec.err expected.err || fail "message: $(cat rec.err)"
grep -q "connection from" sim2.log && fail "a stream connection was made: $(cat sim2.log)"
[ -z "$(ls vts_01_* 2>/dev/null)" ] || fail "an output file was created"
pass "unreachable control interface: \"error to connect to socket\" before any stream connection"
cd ..

# A control port that drops connection attempts: the attempt gives up after its time-out (the guard
# only catches a hang: without a time-out the system retries for minutes).
mkdir unanswered && cd unanswered
start_sim sim3 --bind 127.0.0.9 --control-port 80 --control-unanswered --speed 4 --loop
start_recording -host 127.0.0.9 -port "$SIM_PORT" -q -p 1ff 200
for _ in $(seq 600); do kill -0 "$REC_PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$REC_PID" 2>/dev/null && { kill -KILL "$REC_PID"; fail "still connecting to the control port after 60 s"; }
wait_recording
expect_status 1
printf 'control interface (127.0.0.9:80): connect: Connection timed out (no answer in 3 s)\nerror to connect to socket\n' > expected.err
cmp -s rec.err expected.err || fail "message: $(cat rec.err)"
grep -q "connection from" sim3.log && fail "a stream connection was made: $(cat sim3.log)"
[ -z "$(ls vts_01_* 2>/dev/null)" ] || fail "an output file was created"
pass "unanswered control port: time-out, context line and \"error to connect to socket\""

# SIGINT while that connection waits ends the run at once, with nothing recorded.
start_recording -host 127.0.0.9 -port "$SIM_PORT" -q -p 1ff 200
for _ in $(seq 200); do
  ss -Htn state syn-sent dst 127.0.0.9:80 | grep -q . && break
  sleep 0.05
done
ss -Htn state syn-sent dst 127.0.0.9:80 | grep -q . || fail "quorix never tried the control port"
kill -INT "$REC_PID"
wait_recording
expect_status 0
[ "$(cat rec.err)" = "stopped while connecting to the control interface: nothing recorded" ] ||
  fail "message: $(cat rec.err)"
[ -z "$(ls vts_01_* 2>/dev/null)" ] || fail "an output file was created"
pass "SIGINT during the control connection ends the run"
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
kill "$control_sim"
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
