#!/usr/bin/env bash
# "-retry": the receiver drops out and comes back (or does not). One case of the table per run, in a
# private network namespace so that the control interface can sit on port 80: for each, the exit
# status, the files (ps_check, ffmpeg), each file's video a continuous excerpt of what the
# receiver sent, the lines on standard error and the control requests.
source "$(dirname "$0")/private_network.sh"
source "$(dirname "$0")/lib.sh"

case_name=${1:?case}
host=127.0.0.5
losses='(SearchStreamId: timeout wait for data|CopyBuffer: timeout waiting for data|xlist::getelem timeout wait for data|xlist::sid: timeout wait for data|m_fill_(video|audio): timeout waiting with all buffers filled|error to connect to socket)'
clock='[0-9]{2}:[0-9]{2}:[0-9]{2}'
stop_request='GET /control/zapto?stopsectionsd HTTP/1.0\r\n\r\n'
start_request='GET /control/zapto?startsectionsd HTTP/1.0\r\n\r\n'

# The decoded video frames of a file, one checksum a line, in display order.
frame_sums() { ffmpeg -nostdin -v error -i "$1" -map 0:v:0 -f framemd5 - 2>/dev/null | grep -v '^#' | awk -F', *' '{ print $6 }'; }

# The frames of FILE appear in the looped sample one after another. A file cut by a loss may end
# with an anchor picture whose B-pictures (after it in decode order) never came: then all frames but
# that last one.
expect_excerpt() {
  local file=$1
  frame_sums "$file" > "$file.sums"
  [ -s "$file.sums" ] || fail "$file: no video frames"
  awk 'NR == FNR { ref[++r] = $1; next } { got[++g] = $1 }
       function excerpt(n,    s, t, k, i) {
         s = " "; for (k = 0; k < int(n / r) + 2; k++) for (i = 1; i <= r; i++) s = s ref[i] " "
         t = " "; for (i = 1; i <= n; i++) t = t got[i] " "
         return index(s, t) > 0
       }
       END { exit !(excerpt(g) || excerpt(g - 1)) }' reference.sums "$file.sums" ||
    fail "$file: its $(wc -l < "$file.sums") frames are not a continuous excerpt of the sample"
  pass "$file: $(wc -l < "$file.sums") frames, a continuous excerpt of what the receiver sent"
}

expect_files() {
  local want=$1 files
  files=$(series vts_01_*.vob | tr '\n' ' ')
  [ "$files" = "$want" ] || fail "files: '$files', expected '$want'"
  for f in $files; do
    "$PS_CHECK" --quiet --expect-streams 3 "$f" > check.txt || fail "$f: $(cat check.txt)"
    decodes_clean "$f"
    expect_excerpt "$f"
  done
}

# The lines on standard error: GAPS lines "receiver lost at ... (why), recording again at ...", then
# the summary, which counts them.
expect_gap_lines() {
  local gaps=$1 files=$2
  [ "$(grep -Ec "^receiver lost at $clock \\($losses\\), recording again at $clock\$" rec.err)" -eq "$gaps" ] ||
    fail "expected $gaps gap lines: $(cat rec.err)"
  local unit=gaps; [ "$gaps" -eq 1 ] && unit=gap
  tail -n 1 rec.err | grep -Eq "^recorded [0-9]{3}:[0-9]{2}: $files files?, [0-9]+ bytes written, $gaps $unit; " ||
    fail "summary: $(tail -n 1 rec.err)"
  [ "$(wc -l < rec.err)" -eq $((gaps + 1)) ] || fail "other lines: $(cat rec.err)"
  pass "$gaps gap line(s) and the summary"
}

# The control requests: the stop at the start, one more stop after each gap, the start at the end.
expect_control() {
  local stops=$1 ending=$2 want=""
  for _ in $(seq "$stops"); do want+=$stop_request; done
  [ "$ending" = start ] && want+=$start_request
  printf "$want" > expected.log
  cmp -s control.log expected.log || fail "control requests: $(cat -A control.log)"
  pass "control requests: $stops stop(s)$([ "$ending" = start ] && echo ", then the start")"
}

wait_for_line() {
  local pattern=$1 file=$2 seconds=$3
  for _ in $(seq $((seconds * 10))); do
    grep -Eq "$pattern" "$file" 2>/dev/null && return 0
    recording_running || fail "quorix ended while waiting for '$pattern'"
    sleep 0.1
  done
  fail "no '$pattern' in $file after $seconds s: $(cat "$file")"
}

frame_sums "$SAMPLE" > reference.sums
sim_for() { start_sim sim --bind "$host" --control-port 80 --control-log control.log --loop "$@"; }
record_with_retry() { start_recording -host "$host" -port "$SIM_PORT" -q -nort -retry 1 -p 1ff 200 201 "$@"; }

# Recording goes on: after the gap line, the next file grows for a while, then SIGINT.
stop_after_gap() {
  wait_for_line "recording again" rec.err "$1"
  for _ in $(seq 100); do [ "$(stat -c %s vts_01_2.vob 2>/dev/null || echo 0)" -gt 1000000 ] && break; sleep 0.1; done
  stop_recording
  expect_status 0
}

case $case_name in
  stall)  # the receiver falls silent for 5 s on every connection after 1.5 MB of video
    sim_for --stall-after-bytes 1500000 --stall-for-seconds 5
    record_with_retry
    stop_after_gap 30
    gaps=$(grep -c "^receiver lost" rec.err)
    [ "$gaps" -ge 1 ] || fail "no gap"
    expect_files "$(for i in $(seq $((gaps + 1))); do printf 'vts_01_%d.vob ' "$i"; done)"
    expect_gap_lines "$gaps" $((gaps + 1))
    expect_control $((gaps + 1)) start
    ;;
  closed)  # every connection closed once, new ones accepted at once
    sim_for --down-after-seconds 4 --down-for-seconds 0
    record_with_retry
    stop_after_gap 30
    expect_files "vts_01_1.vob vts_01_2.vob "
    expect_gap_lines 1 2
    expect_control 2 start
    ;;
  absent)  # no receiver for 20 s: attempts after 1, 2, 4, 8 and 16 s of pause
    sim_for --down-after-seconds 4 --down-for-seconds 20
    record_with_retry
    stop_after_gap 90
    expect_files "vts_01_1.vob vts_01_2.vob "
    expect_gap_lines 1 2
    expect_control 2 start
    ;;
  too_long)  # absent for longer than -retry 1: the end of today, the file written intact
    sim_for --down-after-seconds 3 --down-for-seconds 1000
    record_with_retry
    wait_recording
    expect_status 1
    tail -n 1 rec.err | grep -Eq "^$losses\$" || fail "last line: $(cat rec.err)"
    grep -q "^receiver lost" rec.err && fail "a gap line without recording again: $(cat rec.err)"
    expect_files "vts_01_1.vob "
    expect_control 1 none
    ;;
  first_seconds)  # the receiver goes away before the first file exists
    sim_for --down-after-seconds 0.2 --down-for-seconds 3
    record_with_retry
    wait_for_line "recording again" rec.err 30
    for _ in $(seq 100); do [ "$(stat -c %s vts_01_1.vob 2>/dev/null || echo 0)" -gt 1000000 ] && break; sleep 0.1; done
    stop_recording
    expect_status 0
    expect_files "vts_01_1.vob "
    expect_gap_lines 1 1
    expect_control 2 start
    ;;
  udp)  # datagram delivery: the connections close, the datagrams stop, both come back
    sim_for --down-after-seconds 4 --down-for-seconds 0
    record_with_retry -udp 30000
    stop_after_gap 30
    expect_files "vts_01_1.vob vts_01_2.vob "
    expect_gap_lines 1 2
    expect_control 2 start
    ;;
  pes)  # -pes: every series goes on with its next file
    sim_for --down-after-seconds 4 --down-for-seconds 0
    record_with_retry -pes
    wait_for_line "recording again" rec.err 30
    sleep 3
    stop_recording
    expect_status 0
    for s in 0 1 2; do
      [ "$(series vts_01_s${s}_p*.vob | tr '\n' ' ')" = "vts_01_s${s}_p0.vob vts_01_s${s}_p1.vob " ] ||
        fail "series $s: $(ls)"
      for f in vts_01_s${s}_p0.vob vts_01_s${s}_p1.vob; do
        "$PS_CHECK" --quiet --pes "$f" > check.txt || fail "$f: $(cat check.txt)"
        [ "$s" -eq 2 ] || decodes_clean "$f"  # AC-3 in private stream 1 is not read as bare PES
      done
    done
    expect_excerpt vts_01_s0_p1.vob
    expect_gap_lines 1 6
    expect_control 2 start
    ;;
  time_limit)  # -m 1 counts the gap: the time limit ends the waiting orderly
    sim_for --down-after-seconds 3 --down-for-seconds 1000
    start_recording -host "$host" -port "$SIM_PORT" -q -nort -retry 5 -m 1 -p 1ff 200 201
    wait_recording
    expect_status 0
    expect_files "vts_01_1.vob "
    [ "$(wc -l < rec.err)" -eq 1 ] && grep -Eq "^recorded 001:0[0-9]: 1 file, [0-9]+ bytes written, 0 gaps" rec.err ||
      fail "lines: $(cat rec.err)"
    pass "the time limit ended the wait: $(cat rec.err)"
    expect_control 1 start
    ;;
  sigint)  # SIGINT while waiting for the receiver: an orderly end
    sim_for --down-after-seconds 3 --down-for-seconds 1000
    record_with_retry
    wait_for_line "the receiver goes down" sim.log 30
    sleep 4  # the loss shows after 2 s of silence; then the first attempts fail
    signal_recording USR2  # nothing to do while waiting
    stop_recording
    expect_status 0
    expect_files "vts_01_1.vob "
    [ "$(wc -l < rec.err)" -eq 1 ] && grep -Eq "^recorded [0-9]{3}:[0-9]{2}: 1 file, [0-9]+ bytes written, 0 gaps" rec.err ||
      fail "lines: $(cat rec.err)"
    pass "only the summary, 0 gaps"
    expect_control 1 start
    ;;
  *) fail "unknown case $case_name" ;;
esac
finish
