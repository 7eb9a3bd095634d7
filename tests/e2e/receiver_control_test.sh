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
[ "$(cat rec.err)" = "error to connect to socket" ] || fail "message: $(cat rec.err)"
grep -q "connection from" sim2.log && fail "a stream connection was made: $(cat sim2.log)"
[ -z "$(ls vts_01_* 2>/dev/null)" ] || fail "an output file was created"
pass "unreachable control interface: \"error to connect to socket\" before any stream connection"
finish
