#!/usr/bin/env bash
# "-retry": an audio PID the broadcaster starts late is left out after the grace, then joins the
# recording at a later file once it delivers. SIGUSR2 asks for file changes until quorix says the
# PID joins; the files before that hold video and one audio stream, the files from then on all
# three. Judged with ps_check and ffprobe, the exit status (0: the PID is in the files by the end),
# the status file, the summary and the control requests (the stop request once, the start once).
source "$(dirname "$0")/private_network.sh"
source "$(dirname "$0")/lib.sh"

host=127.0.0.5
late_pid=201
left_out="^WARNING: PID 0x$late_pid \\(stream 2\\) delivered nothing for 10 s: recording without it\$"
joins="^PID 0x$late_pid \\(stream 2\\) delivers again: it joins with file ([0-9]+)\$"

# wait_for_line PATTERN SECONDS: the pattern in rec.err while quorix runs.
wait_for_line() {
  for _ in $(seq $(($2 * 10))); do
    grep -Eq "$1" rec.err && return 0
    recording_running || fail "quorix ended while waiting for '$1': $(cat rec.err)"
    sleep 0.1
  done
  fail "no '$1' after $2 s: $(cat rec.err)"
}

# Late by more than the grace, so that it is left out before it delivers.
start_sim sim --bind "$host" --control-port 80 --control-log control.log --loop --pid-late "$late_pid:25"
start_recording -host "$host" -port "$SIM_PORT" -q -nort -retry 1 -status status.json -p 1ff 200 "$late_pid"
wait_for_line "$left_out" 60
wait_for_file vts_01_1.vob
jq -e '.silent_pids == [513]' status.json > /dev/null || fail "status file while left out: $(cat status.json)"
pass "PID 0x$late_pid left out, in the status file's silent_pids"
# A file change every two seconds until one brings the PID back.
for _ in $(seq 60); do
  grep -Eq "$joins" rec.err && break
  signal_recording USR2
  sleep 2
done
wait_for_line "$joins" 5
first_joined=$(sed -nE "s/$joins/\\1/p" rec.err)
# A SIGUSR2 sent before the line came may still begin one more file: the latest grows a while.
sleep 1
latest=$(series vts_01_*.vob | tail -n 1)
for _ in $(seq 100); do [ "$(stat -c %s "$latest" 2>/dev/null || echo 0)" -gt 1000000 ] && break; sleep 0.1; done
stop_recording
expect_status 0

files=($(series vts_01_*.vob))
[ "$first_joined" -ge 2 ] && [ "$first_joined" -le "${#files[@]}" ] && [ "${files[-1]}" = "vts_01_${#files[@]}.vob" ] ||
  fail "joined with file $first_joined, files ${files[*]}"
# Each part judged as a series of its own: the files before the join, and those from it on, which
# begin with a time base of their own.
before=() after=()
for f in "${files[@]}"; do
  n=${f#vts_01_}; n=${n%.vob}
  want_codecs="mp2 mpeg2video "
  if [ "$n" -ge "$first_joined" ]; then after+=("$f"); want_codecs="ac3 mp2 mpeg2video "; else before+=("$f"); fi
  [ "$(codecs "$f")" = "$want_codecs" ] || fail "$f: streams $(codecs "$f"), expected $want_codecs"
  decodes_clean "$f"
done
"$PS_CHECK" --quiet --expect-streams 2 "${before[@]}" > check.txt || fail "${before[*]}: $(cat check.txt)"
"$PS_CHECK" --quiet --expect-streams 3 "${after[@]}" > check.txt || fail "${after[*]}: $(cat check.txt)"
pass "${#files[@]} files: without PID 0x$late_pid up to file $((first_joined - 1)), with it from file $first_joined"

jq -e '.state == "ended" and .exit_status == 0 and .silent_pids == []' status.json > /dev/null ||
  fail "status file at the end: $(cat status.json)"
pass "status file: ended, exit status 0, no silent PID"
summary=$(tail -n 1 rec.err)
grep -q "delivered nothing" <<< "$summary" && fail "summary: $summary"
# The wait at the start and the reopening of the streams at the join: two gaps.
grep -Eq "^recorded [0-9]{3}:[0-9]{2}: ${#files[@]} files, [0-9]+ bytes written, 2 gaps; " <<< "$summary" ||
  fail "summary: $summary"
pass "summary: ${#files[@]} files, 2 gaps, no PID left out"
printf "$STOP_REQUEST$STOP_REQUEST$START_REQUEST" > expected.log
cmp -s control.log expected.log || fail "control requests: $(cat -A control.log)"
pass "control requests: the stop at the start, once more after the first gap, the start at the end"
finish
