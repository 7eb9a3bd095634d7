#!/usr/bin/env bash
# "-status FILE": the state of the recording as one JSON object, read by jq at each state: while
# quorix starts, while it records, while it waits for a lost receiver, and once it ended, orderly
# or through a fatal error. A watcher reads the file all along: every read is a whole object.
source "$(dirname "$0")/lib.sh"

group=${1:?group}
command -v jq > /dev/null || fail "jq is missing (bash tools/setup.sh test installs it)"

# watch_states FILE: until FILE.stop exists (and once more then), notes each state FILE shows when
# it changes, in FILE.states, and "unreadable" for a read that is not one whole JSON object.
watch_states() {
  local file=$1 last="" state stopping=""
  while [ -z "$stopping" ]; do
    [ -e "$file.stop" ] && stopping=yes
    if [ -e "$file" ]; then
      if state=$(jq -er .state "$file" 2> /dev/null); then
        [ "$state" = "$last" ] || echo "$state" >> "$file.states"
        last=$state
      else
        echo unreadable >> "$file.states"
      fi
    fi
    sleep 0.05
  done
}
start_watch() { watch_states "$1" & WATCH_PID=$!; }
stop_watch() { touch "$1.stop"; wait "$WATCH_PID"; }

# expect_states FILE STATE...: the watcher saw these states, in this order; "starting" may have
# gone by between two reads when the receiver answered at once.
expect_states() {
  local file=$1 seen want
  shift
  seen=$(tr '\n' '|' < "$file.states")
  want=$(printf '%s|' "$@")
  [ "$seen" = "$want" ] || [ "starting|$seen" = "$want" ] || fail "states seen: '$seen', expected '$want'"
  pass "states in order: $seen"
}

# wait_for_state FILE STATE SECONDS
wait_for_state() {
  for _ in $(seq $(($3 * 20))); do
    [ "$(jq -r .state "$1" 2> /dev/null)" = "$2" ] && return 0
    sleep 0.05
  done
  fail "$1 did not reach \"$2\" in $3 s: $(cat "$1" 2> /dev/null)"
}

# q EXPR: EXPR of jq on status.json, raw.
q() { jq -r "$1" status.json; }

# The figures every report has, whatever the state.
expect_common() {
  [ "$(q .process_id)" = "$REC_PID" ] || fail "process id $(q .process_id), quorix is $REC_PID"
  [ "$(q '.elapsed | type')" = number ] && [ "$(q '.time | type')" = number ] || fail "times: $(cat status.json)"
  [ "$(q '[.streams[].pid] | map(tostring) | join(" ")')" = "511 512 513" ] || fail "stream PIDs: $(cat status.json)"
}

case $group in
  recording)  # records, a second file, the orderly end; the names in the file as they are on disk
    start_sim sim --speed 4 --loop
    name=$'we"ird\\name\t_'
    started=$(date +%s)
    start_watch status.json
    start_recording -host 127.0.0.1 -port "$SIM_PORT" -nos -q -m 5 -status status.json -o "$name" -p 1ff 200 201
    wait_for_state status.json recording 10
    sleep 2
    expect_common
    [ "$(q .file)" = "${name}1.vob" ] || fail "file: $(q .file), expected ${name}1.vob"
    [ "$(q '[.streams[].stream_id] | map(tostring) | join(" ")')" = "224 192 189" ] || fail "stream ids: $(cat status.json)"
    [ "$(q '[.streams[] | select(.kbit_s > 0 and .bytes_received > 0)] | length')" = 3 ] ||
      fail "a stream without rate or bytes: $(cat status.json)"
    [ "$(q '[.streams[].datagrams_lost, .gaps, .last_message, .exit_status] | map(. == null) | all')" = true ] ||
      fail "TCP, no -retry, no message, not ended: $(cat status.json)"
    [ "$(q '.seconds_left + .elapsed')" -eq 300 ] || fail "seconds left: $(cat status.json)"
    pass "recording: process, file, streams, rates, time left"
    signal_recording USR2
    for _ in $(seq 400); do [ "$(q .files)" = 2 ] && break; sleep 0.05; done
    [ "$(q .file)" = "${name}2.vob" ] || fail "second file: $(cat status.json)"
    stop_recording
    expect_status 0
    stop_watch status.json
    expect_states status.json starting recording ended
    expect_common
    on_disk=$(( $(stat -c %s "${name}1.vob") + $(stat -c %s "${name}2.vob") ))
    [ "$(q .bytes_written)" -eq "$on_disk" ] && [ "$(q .files)" -eq 2 ] && [ "$(q .exit_status)" -eq 0 ] ||
      fail "ended: $(cat status.json), $on_disk bytes on disk"
    for i in 0 1 2; do
      pid=$(q ".streams[$i].pid")
      received=$(grep -oE "PID 0x$(printf %x "$pid") [0-9]+ bytes received" rec.err | grep -oE '[0-9]+ bytes' | grep -oE '[0-9]+')
      [ "$(q ".streams[$i].bytes_received")" -eq "$received" ] && [ "$(q ".streams[$i].kbit_s")" -eq 0 ] ||
        fail "stream $i: $(q ".streams[$i]"), the summary says $received bytes"
    done
    [ "$(q .time)" -ge "$started" ] && [ "$(q .time)" -le "$(date +%s)" ] || fail "time $(q .time) outside the run"
    [ "$(ls -A | grep -c '^status\.json\.')" -eq 2 ] || fail "files besides the watcher's: $(ls -A)"
    pass "ended orderly: the bytes on disk, the bytes of the summary, status 0, no temporary file left"
    ;;
  starting)  # the receiver accepts but sends nothing: "starting" for 3 s, then the fatal end
    start_sim sim --speed 4 --loop --stall-after-bytes 0
    start_watch status.json
    start_recording -host 127.0.0.1 -port "$SIM_PORT" -nos -status status.json -p 1ff 200 201
    wait_for_state status.json starting 5
    expect_common
    [ "$(q '.files, .bytes_written, .file, ([.streams[].bytes_received] | add)' | tr '\n' ' ')" = "0 0 null 0 " ] ||
      fail "starting: $(cat status.json)"
    pass "starting: nothing written, nothing received"
    wait_recording
    expect_status 1
    stop_watch status.json
    expect_states status.json starting ended
    [ "$(q .last_message)" = "$(tail -n 1 rec.err)" ] && [ "$(q .exit_status)" = 1 ] ||
      fail "ended: $(cat status.json), last line: $(tail -n 1 rec.err)"
    pass "fatal end while starting: the fatal message, status 1"
    ;;
  fatal)  # records, then the receiver falls silent: the fatal end after recording began
    start_sim sim --speed 4 --loop --stall-after-bytes 3000000
    start_watch status.json
    start_recording -host 127.0.0.1 -port "$SIM_PORT" -nos -status status.json -p 1ff 200 201
    wait_recording
    expect_status 1
    stop_watch status.json
    expect_states status.json starting recording ended
    expect_common
    [ "$(q .last_message)" = "$(tail -n 1 rec.err)" ] && [ "$(q .exit_status)" = 1 ] && [ "$(q .files)" = 1 ] ||
      fail "ended: $(cat status.json), last line: $(tail -n 1 rec.err)"
    [ "$(q .bytes_written)" -gt 0 ] && [ "$(q .bytes_written)" -le "$(stat -c %s vts_01_1.vob)" ] ||
      fail "bytes written $(q .bytes_written), the file holds $(stat -c %s vts_01_1.vob)"
    pass "fatal end after recording: the fatal message, status 1, the figures of the last second"
    ;;
  waiting)  # -retry: the receiver goes away for 5 s and comes back
    start_sim sim --speed 2 --loop --down-after-seconds 3 --down-for-seconds 5
    start_watch status.json
    start_recording -host 127.0.0.1 -port "$SIM_PORT" -nos -q -retry 1 -status status.json -p 1ff 200 201
    wait_for_state status.json "waiting for the receiver" 20
    expect_common
    [ "$(q '.gaps, ([.streams[].kbit_s] | add), .files' | tr '\n' ' ')" = "0 0 1 " ] ||
      fail "waiting: no gap counted yet, nothing received, the first file: $(cat status.json)"
    before=$(q '[.streams[].bytes_received] | add')
    [ "$before" -gt 0 ] || fail "the bytes of the first connection are gone: $(cat status.json)"
    waiting_since=$(q .time)
    later=""
    for _ in $(seq 60); do
      later=$(q "select(.time > $waiting_since) | .state")
      [ -n "$later" ] && break
      sleep 0.05
    done
    [ "$later" = "waiting for the receiver" ] || fail "not rewritten while waiting: $(cat status.json)"
    pass "waiting for the receiver: no rate, the bytes received so far, rewritten each second"
    wait_for_state status.json recording 30
    for _ in $(seq 100); do [ "$(q '[.streams[].bytes_received] | add')" -gt $((before + 500000)) ] && break; sleep 0.05; done
    stop_recording
    expect_status 0
    stop_watch status.json
    expect_states status.json starting recording "waiting for the receiver" recording ended
    [ "$(q '.gaps, .files, .exit_status' | tr '\n' ' ')" = "1 2 0 " ] || fail "ended: $(cat status.json)"
    [ "$(q '[.streams[].bytes_received] | add')" -gt "$before" ] || fail "bytes after the gap not added: $(cat status.json)"
    pass "ended after a gap: one gap, two files, the bytes of both connections"
    ;;
  unwritable)  # a status file that cannot be written ends the run before anything is connected
    start_sim sim --speed 4 --loop
    start_recording -host 127.0.0.1 -port "$SIM_PORT" -nos -status missing/status.json -p 1ff 200
    wait_recording
    expect_status 1
    [ "$(cat rec.err)" = "cannot write status file missing/status.json: No such file or directory" ] ||
      fail "message: $(cat rec.err)"
    grep -q "connection from" sim.log && fail "a stream was connected: $(cat sim.log)"
    [ -z "$(ls vts_01_* 2> /dev/null)" ] || fail "files were written: $(ls)"
    pass "unwritable status file: the message alone, status 1, nothing connected, no file"
    ;;
  disk_full)  # the disk of the recordings and of the status file fills up: the last state is true
    unshare -rm true 2>/dev/null || { echo "mount namespaces are not available: skipped"; exit 77; }
    start_sim sim --speed 4 --loop
    mkdir small kept
    REC_STATUS=0
    # In a mount namespace of its own: a small file system that quorix fills with its recording.
    unshare -rm bash -c 'mount -t tmpfs -o size=6m quorix small && cd small || exit 99
      "$@" 2> ../rec.err; status=$?; cp status.json ../kept/; ls > ../kept/files; exit $status' bash \
      "$QUORIX" -host 127.0.0.1 -port "$SIM_PORT" -nos -q -nort -status status.json -p 1ff 200 201 || REC_STATUS=$?
    expect_status 1
    [ "$(tail -n 1 rec.err)" = "generate_mux_stream: fwrite failed" ] || fail "last line: $(cat rec.err)"
    cd kept
    [ "$(q .state)" = ended ] && [ "$(q .exit_status)" = 1 ] || fail "last state: $(cat status.json)"
    [ "$(q .last_message)" = "generate_mux_stream: fwrite failed" ] || fail "last message: $(cat status.json)"
    grep -q '\.end$' files && fail "the reserve was left behind: $(cat files)"
    pass "full disk: the status file ends \"ended\" with status 1 and the fatal message"
    ;;
  folder_unwritable)  # the status file's folder turns unwritable during the run: the last state is true
    as_unprivileged_user
    as_user=("${AS_USER[@]}")
    chmod 777 "$WORK"
    mkdir st && chmod 777 st
    start_sim sim --speed 1 --loop
    "${as_user[@]}" "$QUORIX" -host 127.0.0.1 -port "$SIM_PORT" -nos -q -nort -status st/status.json -p 1ff 200 201 \
      2> rec.err &
    REC_PID=$!
    wait_for_state st/status.json recording 20
    chmod 555 st
    "${as_user[@]}" test -w st && { kill -INT "$REC_PID"; wait "$REC_PID"; echo "st stays writable: skipped"; exit 77; }
    sleep 2  # a few refused writes
    stop_recording
    expect_status 0
    cp st/status.json status.json
    [ "$(q .state)" = ended ] && [ "$(q .exit_status)" = 0 ] || fail "last state: $(cat status.json)"
    grep -q "^WARNING: cannot write status file st/status.json: Permission denied$" rec.err ||
      fail "no warning: $(cat rec.err)"
    pass "unwritable folder: said on standard error, the last state written all the same"
    ;;
  stop_during_connect)  # SIGINT while the first data is awaited: ended at once, status 0, no file
    start_sim sim --stall-after-bytes 1
    start_recording -host 127.0.0.1 -port "$SIM_PORT" -nos -q -status status.json -p 1ff 200
    wait_for_file sim.log
    for _ in $(seq 100); do grep -q "connection from" sim.log && break; sleep 0.05; done
    sleep 0.5
    stop_recording
    expect_status 0
    [ "$(q .state)" = ended ] && [ "$(q .exit_status)" = 0 ] || fail "last state: $(cat status.json)"
    [ -z "$(ls vts_01_* 2> /dev/null)" ] || fail "files were written: $(ls)"
    grep -Eq "^recorded 000:0[0-9]: 0 files, 0 bytes written" rec.err || fail "summary: $(cat rec.err)"
    grep -q "timeout" rec.err && fail "a time-out instead of the stop: $(cat rec.err)"
    pass "stop while the first data was awaited: status 0, no file, the status file ended"
    ;;
  *) fail "unknown group $group" ;;
esac
finish
