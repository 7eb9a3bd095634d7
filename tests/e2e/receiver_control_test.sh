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
  recording_ends_within 60 || { signal_recording KILL; fail "$address: still connecting after 60 s"; }
  wait_recording
  expect_status 1
  printf 'control interface (%s:80): connect: %s; -nos records without stopping the section daemon\nerror to connect to socket\n' \
    "$address" "$reason" > expected.err
  cmp -s rec.err expected.err || fail "$address: message: $(cat rec.err)"
  grep -q "connection from" sim.log && fail "$address: a stream connection was made: $(cat sim.log)"
  [ -z "$(ls vts_01_* 2>/dev/null)" ] || fail "$address: an output file was created"
  pass "$reason: \"error to connect to socket\" before any stream connection, -nos named"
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
recording_ends_within 60 || { signal_recording KILL; fail "still connecting to the stream port after 60 s"; }
wait_recording
expect_status 1
printf 'stream 0 (video, PID 0x1ff, 127.0.0.9:80, TCP): connect: Connection timed out (no answer in 3 s)\nerror to connect to socket\n' > expected.err
cmp -s rec.err expected.err || fail "unanswered stream port: $(cat rec.err)"
pass "unanswered stream port: time-out, context line, \"error to connect to socket\""
cd ..

# Every end after the stop request leaves the receiver as found: the start request follows, on
# fatal ends too. Once something was written, the summary line comes before the context line and
# the message, which stays the last line. Each row on an address of its own, with its own
# control log.
stream_losses='^(SearchStreamId: timeout wait for data|CopyBuffer: timeout waiting for data|xlist::getelem timeout wait for data|xlist::sid: timeout wait for data|m_fill_(video|audio): timeout waiting with all buffers filled)$'
summary_line='^recorded [0-9]{3}:[0-9]{2}: [0-9]+ files?, [0-9]+ bytes written; 0xe0 PID 0x1ff [0-9]+ bytes received; '
both_requests='GET /control/zapto?stopsectionsd HTTP/1.0\r\n\r\nGET /control/zapto?startsectionsd HTTP/1.0\r\n\r\n'

# fatal_row NAME ADDRESS STATUS LAST SUMMARY [quorix options...]: records against a simulator on
# ADDRESS (options in SIM_OPTIONS), expects STATUS, a last line matching LAST, the summary line
# right before the context line and the message (SUMMARY yes), as the last line (last) or none
# (no), both requests, and no empty file.
# ROW_ACTION, when set, runs while the recording runs.
fatal_row() {
  local name=$1 address=$2 status=$3 last=$4 summary=$5
  shift 5
  mkdir -p "$name/out" && cd "$name"
  # shellcheck disable=SC2086
  start_sim sim --bind "$address" --control-port 80 --control-log control.log --speed 4 --loop ${SIM_OPTIONS:-}
  start_recording -host "$address" -port "$SIM_PORT" -q -nort "$@"
  ${ROW_ACTION:-true}
  wait_recording
  expect_status "$status"
  tail -n 1 rec.err | grep -Eq "$last" || fail "$name: last line: $(cat rec.err)"
  if [ "$summary" = yes ]; then
    [ "$(grep -Ec "$summary_line" rec.err)" -eq 1 ] && tail -n 3 rec.err | head -n 1 | grep -Eq "$summary_line" ||
      fail "$name: the summary line is not right before the context line and the message: $(cat rec.err)"
  elif [ "$summary" = last ]; then
    [ "$(grep -c '^recorded ' rec.err)" -eq 1 ] && tail -n 1 rec.err | grep -q '^recorded ' ||
      fail "$name: the summary line is not the last: $(cat rec.err)"
  else
    grep -q '^recorded ' rec.err && fail "$name: a summary line although nothing was written: $(cat rec.err)"
  fi
  printf "$both_requests" > expected.log
  cmp -s control.log expected.log || fail "$name: control requests: $(cat -A control.log)"
  for f in vts_01_* out/vts_01_*; do
    [ -e "$f" ] || continue
    [ -s "$f" ] || fail "$name: $f is empty"
  done
  pass "$name: status $status, $(tail -n 1 rec.err), the start request sent"
  stop_sims
  cd ..
}

remove_output_folder() {
  for _ in $(seq 100); do [ -e out/vts_01_2.vob ] && break; sleep 0.05; done
  rm -rf out
}

interrupt_at_stop_request() {
  for _ in $(seq 200); do [ -s control.log ] && break; sleep 0.02; done
  signal_recording INT
}

# Rows: name;address;simulator options;action;status;last line;summary;quorix options
fatal_rows=(
  "stream_lost;127.0.1.1;--close-after-bytes 3000000;;1;$stream_losses;yes;-p 1ff 200 201"
  "output_gone;127.0.1.2;;remove_output_folder;1;^cannot open output file\$;yes;-s 5 -o out/vts_01_ -p 1ff 200 201"
  "first_file;127.0.1.3;;;1;^cannot open output file\$;no;-o missing/vts_01_ -p 1ff 200"
  "no_data;127.0.1.4;;;1;$stream_losses;no;-p 1ff 1234"
  "stop_at_start;127.0.1.5;;interrupt_at_stop_request;0;^recorded ;last;-p 1ff 200 201"
  "core_image;127.0.1.6;--close-after-bytes 3000000;;134;$stream_losses;yes;-core -p 1ff 200 201"
)
ulimit -c 0  # -core ends abnormally (SIGABRT, status 134); the image itself is not needed here
for row in "${fatal_rows[@]}"; do
  IFS=';' read -r name address SIM_OPTIONS ROW_ACTION status last summary options <<< "$row"
  # shellcheck disable=SC2086
  fatal_row "$name" "$address" "$status" "$last" "$summary" $options
done
unset SIM_OPTIONS ROW_ACTION

# A full disk (a small file system in a mount namespace of its own): the failed write ends the
# run, the start request follows, and no file is left without a whole pack.
if unshare -rm true 2>/dev/null; then
  mkdir disk_full && cd disk_full
  start_sim sim --bind 127.0.1.7 --control-port 80 --control-log control.log --speed 4 --loop
  mkdir small kept
  REC_STATUS=0
  unshare -rm bash -c 'mount -t tmpfs -o size=3m quorix small && cd small && { "$@" 2> ../rec.err; s=$?; cp ./* ../kept/ 2>/dev/null; exit $s; }' \
    bash "$QUORIX" -host 127.0.1.7 -port "$SIM_PORT" -q -nort -s 5 -p 1ff 200 201 || REC_STATUS=$?
  expect_status 1
  [ "$(tail -n 1 rec.err)" = "generate_mux_stream: fwrite failed" ] || fail "disk full: $(cat rec.err)"
  tail -n 3 rec.err | head -n 1 | grep -Eq "$summary_line" || fail "disk full: no summary line first: $(cat rec.err)"
  printf "$both_requests" > expected.log
  cmp -s control.log expected.log || fail "disk full: control requests: $(cat -A control.log)"
  for f in kept/*; do [ -s "$f" ] || fail "disk full: $f is empty: $(ls -l kept)"; done
  "$PS_CHECK" --quiet --expect-streams 3 $(series kept/*) > check.txt || fail "disk full: $(cat check.txt)"
  pass "disk full: status 1, the summary, the message, the start request; $(ls kept | wc -l) file(s) with whole packs"
  cd ..
else
  echo "mount namespaces are not available: the full disk row is left out"
fi

# The start request on a fatal end fails too: one line says so, before the context line and the
# message, which stays the last line.
mkdir start_fails && cd start_fails
start_sim control --bind 127.0.1.8 --port 0 --control-port 80 --control-log requests.log
control_sim=${SIM_PIDS[-1]}
start_sim streams --bind 127.0.1.8 --speed 4 --loop --close-after-bytes 3000000
start_recording -host 127.0.1.8 -port "$SIM_PORT" -q -nort -p 1ff 200 201
for _ in $(seq 100); do [ -s requests.log ] && break; sleep 0.05; done
[ -s requests.log ] || fail "start_fails: no stop request arrived"
signal_child TERM "$control_sim"
wait "$control_sim" || true
wait_recording
expect_status 1
sed -n '$p' rec.err | grep -Eq "$stream_losses" || fail "start_fails: last line: $(cat rec.err)"
[ "$(tail -n 3 rec.err | head -n 1)" = "section daemon not started again: control interface (127.0.1.8:80): connect: Connection refused" ] ||
  fail "start_fails: $(cat rec.err)"
tail -n 4 rec.err | head -n 1 | grep -Eq "$summary_line" || fail "start_fails: no summary line first: $(cat rec.err)"
pass "start request failing on a fatal end: one line, then the context line and the message"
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
