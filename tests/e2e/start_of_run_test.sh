#!/usr/bin/env bash
# "-retry" from the start of the run, as a timer starts quorix while the receiver boots: its name
# not found yet, its control interface refusing or not answering, its streaming port refusing.
# Each ends in a recording with one stop and one start request. Then what the exit status says:
# a PID that never delivers (left out, status 2), nothing recorded (status 1), "-m 0". One case per
# run, in a private network namespace so that the control interface can sit on port 80.
source "$(dirname "$0")/private_network.sh"
source "$(dirname "$0")/lib.sh"

case_name=${1:?case}
host=127.0.0.5
clock='[0-9]{2}:[0-9]{2}:[0-9]{2}'

sim_for() { start_sim sim --bind "$host" --control-port 80 --control-log control.log --loop "$@"; }

expect_one_stop_and_start() {
  printf "$STOP_REQUEST$START_REQUEST" > expected.log
  cmp -s control.log expected.log || fail "control requests: $(cat -A control.log)"
  pass "control requests: the stop once the control interface answered, the start at the end"
}

# A recording under way: the first file grows past 1 MB, then SIGINT.
stop_once_recording() {
  for _ in $(seq 600); do
    [ "$(stat -c %s vts_01_1.vob 2>/dev/null || echo 0)" -gt 1000000 ] && break
    recording_running || fail "quorix ended: $(cat rec.err)"
    sleep 0.1
  done
  stop_recording
}

# expect_recording STREAMS: one file, checked by ps_check with that many streams, decoded clean.
expect_recording() {
  [ "$(series vts_01_*.vob | tr '\n' ' ')" = "vts_01_1.vob " ] || fail "files: $(ls)"
  "$PS_CHECK" --quiet --expect-streams "$1" vts_01_1.vob > check.txt || fail "$(cat check.txt)"
  decodes_clean vts_01_1.vob
  pass "vts_01_1.vob: $1 streams"
}

# The start's wait: the loss line with the reason, then recording again.
expect_waited_for() {
  touch watch.stop
  wait "$WATCH_PID"
  grep -Eq "^receiver lost at $clock \\($1\\), connecting again\$" rec.err || fail "no loss line for '$1': $(cat rec.err)"
  grep -Eq "^receiver lost at $clock \\($1\\), recording again at $clock\$" rec.err || fail "no recording again: $(cat rec.err)"
  grep -q '"state":"waiting for the receiver"' states.txt || fail "status file never waiting: $(cat states.txt)"
  pass "waited for the receiver ($1), then recorded"
}

# Every state the status file shows, one object a line, until watch.stop exists.
watch_status() { while [ ! -e watch.stop ]; do cat status.json 2>/dev/null || true; echo; sleep 0.2; done > states.txt; }

record_retrying() {
  start_recording -host "${HOST:-$host}" -port "$SIM_PORT" -nort -retry 2 -status status.json -p 1ff 200 201 "$@"
  watch_status &
  WATCH_PID=$!
}

# A control interface that is not there for a while: waited for, then one stop request, a
# recording, one start request.
control_comes_late() {
  sim_for "$@"
  record_retrying
  stop_once_recording
  expect_status 0
  expect_recording 3
  expect_waited_for "error to connect to socket"
  expect_one_stop_and_start
}

case $case_name in
  control_refused)  # the control interface refuses connections for 8 s
    control_comes_late --control-late 8 ;;
  control_unanswered)  # the control port drops connection attempts for 8 s
    control_comes_late --control-unanswered --control-late 8 ;;
  stream_refused)  # the control interface is up, the streaming port refuses for 6 s
    sim_for --streams-late 6
    record_retrying
    stop_once_recording
    expect_status 0
    expect_recording 3
    expect_waited_for "error to connect to socket"
    # The control interface answered at once; once the streams come, the stop goes out again, as
    # after any gap (a receiver that came up may have started its section daemon meanwhile).
    printf "$STOP_REQUEST$STOP_REQUEST$START_REQUEST" > expected.log
    cmp -s control.log expected.log || fail "control requests: $(cat -A control.log)"
    pass "control requests: the stop, once more when the streams came, the start at the end"
    ;;
  name_not_found)  # the receiver's name resolves only after a while (its own /etc/hosts)
    unshare -m true 2>/dev/null || { echo "mount namespaces are not available: skipped"; exit 77; }
    sim_for
    grep -v receiverbox /etc/hosts > hosts
    HOST=receiverbox
    "$QUORIX" --version > /dev/null
    start_recording() {
      unshare -m sh -c 'mount --bind hosts /etc/hosts && exec "$@"' sh "$QUORIX" "$@" 2> rec.err &
      REC_PID=$!
    }
    record_retrying
    for _ in $(seq 100); do grep -q "connecting again" rec.err && break; sleep 0.1; done
    echo "$host receiverbox" >> hosts
    stop_once_recording
    expect_status 0
    expect_recording 3
    expect_waited_for "unable to lookup hostname"
    expect_one_stop_and_start
    ;;
  dead_pid)  # PID 0x2ff never delivers: left out after the grace, the others recorded, status 2
    sim_for
    start_recording -host "$host" -port "$SIM_PORT" -nort -retry 1 -status status.json -p 1ff 200 2ff
    stop_once_recording
    expect_status 2
    grep -Eq "^WARNING: PID 0x2ff \\(stream 2\\) delivered nothing for 10 s: recording without it\$" rec.err ||
      fail "no warning: $(cat rec.err)"
    tail -n 1 rec.err | grep -Eq "^recorded [0-9]{3}:[0-9]{2}: 1 file, [0-9]+ bytes written, 1 gap; 0xe0 PID 0x1ff [0-9]+ bytes received; 0xc0 PID 0x200 [0-9]+ bytes received; PID 0x2ff delivered nothing\$" ||
      fail "summary: $(tail -n 1 rec.err)"
    expect_recording 2
    [ "$(jq -c .silent_pids status.json)" = "[767]" ] && [ "$(jq -r .exit_status status.json)" = 2 ] ||
      fail "status file: $(cat status.json)"
    pass "the status file names PID 0x2ff (767) and status 2"
    ;;
  nothing_recorded)  # no receiver within -m 1: no file, status 1
    start_recording -host "$host" -port 9 -nos -nort -q -retry 5 -m 1 -status status.json -p 1ff 200
    wait_recording
    expect_status 1
    [ -z "$(ls vts_01_* 2>/dev/null)" ] || fail "files: $(ls)"
    grep -Eq "^recorded 001:0[0-9]: 0 files, 0 bytes written, 1 gap" rec.err || fail "summary: $(cat rec.err)"
    [ "$(tail -n 1 rec.err)" = "nothing recorded: the receiver did not deliver (error to connect to socket)" ] ||
      fail "last line: $(cat rec.err)"
    [ "$(jq -r .exit_status status.json)" = 1 ] && [ "$(jq -r .state status.json)" = ended ] ||
      fail "status file: $(cat status.json)"
    pass "nothing recorded: status 1, in the status file too"
    ;;
  m_zero)  # -m 0: the stop once the clock moved on a second, at the next sequence header
    sim_for
    start_recording -host "$host" -port "$SIM_PORT" -nort -q -m 0 -p 1ff 200 201
    recording_ends_within 30 || fail "-m 0 still records after 30 s"
    wait_recording
    expect_status 0
    expect_recording 3
    expect_one_stop_and_start
    ;;
  *) fail "unknown case $case_name" ;;
esac
finish
