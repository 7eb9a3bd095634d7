#!/usr/bin/env bash
# A write that fails (a full device) ends the recording with the loop's message and status 1.
source "$(dirname "$0")/lib.sh"

start_sim sim --speed 4 --loop
start_recording -host 127.0.0.1 -port "$SIM_PORT" -nos -q -p 1ff 200 201 -o - > /dev/full
for _ in $(seq 100); do kill -0 "$REC_PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$REC_PID" 2>/dev/null && { stop_recording; fail "the recording went on writing to a full device"; }
wait_recording
expect_status 1
[ "$(cat rec.err)" = "generate_mux_stream: fwrite failed" ] || fail "message: $(cat rec.err)"
pass "program stream to a full device"

# The separate-stream and raw modes write named files: a small file system fills up.
if unshare -rm true 2>/dev/null; then
  for mode in "-pes generate_nomux_streams" "-raw generate_raw_audio"; do
    set -- $mode
    rm -rf small && mkdir small
    status=0
    unshare -rm bash -c 'mount -t tmpfs -o size=256k quorix small && cd small && exec "$@"' bash \
      "$QUORIX" -host 127.0.0.1 -port "$SIM_PORT" -nos -q "$1" -p 200 201 2> rec.err || status=$?
    REC_STATUS=$status
    expect_status 1
    # In the namespace real-time priority is refused; its warning has no line end of its own.
    [ "$(sed 's/WARNING: cannot enable real-time scheduling for read thread//g' rec.err)" = "$2: fwrite failed" ] || fail "$1 message: $(cat rec.err)"
    pass "$1 to a full file system"
  done
else
  echo "mount namespaces are not available: the separate-stream cases are left out"
fi
finish
