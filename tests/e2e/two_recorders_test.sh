#!/usr/bin/env bash
# Two recorders on one receiver, in a private network namespace (port 80) of the test's own: the
# section daemon stays stopped until the last of them ends, also when one was killed; a second
# recorder into the series another one writes is refused before it connects anything.
source "$(dirname "$0")/private_network.sh"
source "$(dirname "$0")/lib.sh"

stop_line='GET /control/zapto?stopsectionsd HTTP/1.0\r\n\r\n'
start_line='GET /control/zapto?startsectionsd HTTP/1.0\r\n\r\n'

# wait_for_requests N: until the control log holds N requests.
wait_for_requests() {
  for _ in $(seq 200); do
    [ "$(grep -c 'sectionsd' control.log 2>/dev/null)" -ge "$1" ] && return 0
    sleep 0.05
  done
  fail "the control log never held $1 requests: $(cat control.log 2>/dev/null)"
}

# start_recorder DIR [options...]: quorix recording in DIR (made), stderr to DIR/rec.err, until the
# first file has bytes; RECORDER_PID is its id.
start_recorder() {
  local dir=$1
  shift
  mkdir -p "$dir"
  (cd "$dir" && exec "$QUORIX" "$@" 2> rec.err) &
  RECORDER_PID=$!
  wait_for_file "$dir/vts_01_1.vob"
}

# stop_recorder PID: SIGINT, then its status must be 0.
stop_recorder() {
  signal_child INT "$1"
  local status=0
  wait "$1" || status=$?
  [ "$status" -eq 0 ] || fail "recorder $1 ended with status $status"
}

start_sim sim --bind 127.0.0.7 --control-port 80 --control-log control.log --speed 4 --loop
common=(-host 127.0.0.7 -port "$SIM_PORT" -q -nort -p 1ff 200)

# A starts, B starts while A records, A ends first: only B's end starts the section daemon.
start_recorder a "${common[@]}"
a_pid=$RECORDER_PID
wait_for_requests 1
start_recorder b "${common[@]}"
b_pid=$RECORDER_PID
wait_for_requests 2
stop_recorder "$a_pid"
# After the summary line, the line that says why no start request went out.
[ "$(wc -l < a/rec.err)" -eq 2 ] && [ "$(tail -n 1 a/rec.err)" = "section daemon left stopped: another recorder of 127.0.0.7 is running" ] ||
  fail "first to end: $(cat a/rec.err)"
printf "$stop_line$stop_line" | cmp -s control.log - || fail "a start request while B records: $(od -c control.log)"
stop_recorder "$b_pid"
printf "$stop_line$stop_line$start_line" | cmp -s control.log - || fail "control requests: $(od -c control.log)"
[ "$(wc -l < b/rec.err)" -eq 1 ] || fail "last to end: $(cat b/rec.err)"
for dir in a b; do
  "$PS_CHECK" --quiet "$dir/vts_01_1.vob" > check.txt || fail "$dir: $(cat check.txt)"
done
pass "overlapping recorders: stop, stop, and the start request only at the end of the last one"

# A recorder killed with SIGKILL holds the receiver no more: the next one to end starts it.
: > control.log
start_recorder killed "${common[@]}"
wait_for_requests 1
signal_child KILL "$RECORDER_PID"
wait "$RECORDER_PID" 2>/dev/null || true
start_recorder after_kill "${common[@]}"
after_pid=$RECORDER_PID
wait_for_requests 2
stop_recorder "$after_pid"
printf "$stop_line$stop_line$start_line" | cmp -s control.log - || fail "after SIGKILL: $(od -c control.log)"
pass "a recorder killed by SIGKILL leaves nothing held: the next one sends the start request"

# A second recorder into the same series, the folder spelt otherwise: refused with the series
# named, status 1, nothing connected, no file, the first recording untouched.
: > control.log
start_recorder series "${common[@]}" -o vts_01_
first_pid=$RECORDER_PID
wait_for_requests 1
connections=$(grep -c "connection from" sim.log)
mkdir other
status=0
(cd other && exec "$QUORIX" "${common[@]}" -o ../series/./vts_01_ 2> ../second.err) || status=$?
[ "$status" -eq 1 ] || fail "second recorder into the series: status $status; $(cat second.err)"
[ "$(cat second.err)" = "another recorder is writing the series $PWD/series/vts_01_*.vob" ] ||
  fail "second recorder into the series: $(cat second.err)"
[ "$(grep -c "connection from" sim.log)" -eq "$connections" ] || fail "the second recorder connected a stream"
printf "$stop_line" | cmp -s control.log - || fail "the second recorder sent a control request: $(od -c control.log)"
stop_recorder "$first_pid"
[ "$(ls series)" = "$(printf 'rec.err\nvts_01_1.vob')" ] || fail "series folder holds: $(ls series)"
"$PS_CHECK" --quiet series/vts_01_1.vob > check.txt || fail "series: $(cat check.txt)"
pass "a second recorder into a series being written: refused, the series named, status 1"
finish
