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

# The lines on standard error: for each of GAPS gaps, "receiver lost at T (why), connecting again"
# at the loss and "receiver lost at T (why), recording again at T2" at its end, then the summary,
# which counts them; nothing else (with -q).
expect_gap_lines() {
  local gaps=$1 files=$2
  [ "$(grep -Ec "^receiver lost at $clock \\($losses\\), connecting again\$" rec.err)" -eq "$gaps" ] ||
    fail "expected $gaps loss lines: $(cat rec.err)"
  [ "$(grep -Ec "^receiver lost at $clock \\($losses\\), recording again at $clock\$" rec.err)" -eq "$gaps" ] ||
    fail "expected $gaps gap lines: $(cat rec.err)"
  expect_summary "$files files?" "$gaps"
  [ "$(wc -l < rec.err)" -eq $((2 * gaps + 1)) ] || fail "other lines: $(cat rec.err)"
  pass "$gaps loss and gap line(s) and the summary"
}

# expect_summary FILES GAPS: the last line is the summary with FILES (a pattern) and GAPS gaps.
expect_summary() {
  local unit=gaps; [ "$2" -eq 1 ] && unit=gap
  tail -n 1 rec.err | grep -Eq "^recorded [0-9]{3}:[0-9]{2}: $1, [0-9]+ bytes written, $2 $unit; " ||
    fail "summary: $(tail -n 1 rec.err)"
}

# seconds_of HH:MM:SS
seconds_of() { IFS=: read -r h m s <<< "$1"; echo $((10#$h * 3600 + 10#$m * 60 + 10#$s)); }

# expect_back_in_order: by the recorder's own clock times, every gap's recording goes on at or after
# its loss and before the next loss; as the receiver stays up only 6 s between drops, a recorder
# that missed that window would merge two drops into one gap and the gap count fails. How long a
# gap lasts depends on the machine's load and is not judged; stop_after_gaps catches a recorder
# that never comes back.
expect_back_in_order() {
  local lost again previous=-1 first=""
  since() { echo $(( ($(seconds_of "$1") - $(seconds_of "$first") + 86400) % 86400 )); }
  while read -r lost again; do
    [ -n "$first" ] || first=$lost
    echo "gap: lost at $lost, recording again at $again"
    [ "$(since "$lost")" -ge "$previous" ] || fail "a loss at $lost before the recording went on after the one before"
    [ "$(since "$again")" -ge "$(since "$lost")" ] || fail "recording again at $again before its loss at $lost"
    previous=$(since "$again")
  done < <(sed -nE "s/^receiver lost at ($clock) .*, recording again at ($clock)\$/\\1 \\2/p" rec.err)
  [ -n "$first" ] || fail "no gap line: $(cat rec.err)"
  pass "recording went on after each loss, before the next one"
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

# Recording goes on: after GAPS gap lines (within SECONDS), the next file (or NEXT) grows for a
# while, then SIGINT.
stop_after_gaps() {
  local gaps=$1 seconds=$2 next=${3:-vts_01_$(($1 + 1)).vob}
  for _ in $(seq $((seconds * 10))); do
    [ "$(grep -c "recording again" rec.err)" -ge "$gaps" ] && break
    recording_running || fail "quorix ended while waiting for $gaps gaps"
    sleep 0.1
  done
  [ "$(grep -c "recording again" rec.err)" -ge "$gaps" ] || fail "not $gaps gaps after $seconds s: $(cat rec.err)"
  for _ in $(seq 100); do [ "$(stat -c %s "$next" 2>/dev/null || echo 0)" -gt 1000000 ] && break; sleep 0.1; done
  stop_recording
  expect_status 0
}

file_list() { for i in $(seq "$1"); do printf 'vts_01_%d.vob ' "$i"; done; }

# A receiver that drops out TIMES times for DOWN seconds each (up 6 s in between): a file per
# part, every gap told and counted, recording back within a few seconds of each return.
drops() {
  local down=$1 times=$2
  sim_for --down-after-seconds 6 --down-for-seconds "$down" --down-times "$times"
  record_with_retry
  stop_after_gaps "$times" $(( times * (down + 6) + 30 ))
  expect_files "$(file_list $((times + 1)))"
  expect_gap_lines "$times" $((times + 1))
  expect_back_in_order
  expect_control $((times + 1)) start
}

case $case_name in
  drop_2s) drops 2 1 ;;
  drop_2s_x3) drops 2 3 ;;
  drop_10s) drops 10 1 ;;
  drop_10s_x3) drops 10 3 ;;
  drop_40s) drops 40 1 ;;
  drop_40s_x3) drops 40 3 ;;
  stall)  # the receiver falls silent for 5 s on every connection after 1.5 MB of video
    sim_for --stall-after-bytes 1500000 --stall-for-seconds 5
    record_with_retry
    stop_after_gaps 1 30
    gaps=$(grep -c "recording again" rec.err)
    expect_files "$(file_list $((gaps + 1)))"
    expect_gap_lines "$gaps" $((gaps + 1))
    expect_control $((gaps + 1)) start
    ;;
  closed)  # every connection closed once, new ones accepted at once
    sim_for --down-after-seconds 4 --down-for-seconds 0
    record_with_retry -status status.json
    stop_after_gaps 1 30
    expect_files "vts_01_1.vob vts_01_2.vob "
    expect_gap_lines 1 2
    expect_back_in_order
    expect_control 2 start
    # The summary counts the bytes of both connections of each stream, as the status file does.
    summary=$(grep '^recorded ' rec.err | grep -Eo 'PID 0x[0-9a-f]+ [0-9]+ bytes received' | awk '{ print $3 }' | tr '\n' ' ')
    status=$(jq -r '[.streams[].bytes_received | tostring] | join(" ")' status.json)
    [ "$summary" = "$status " ] || fail "bytes received: summary $summary, status file $status"
    pass "the summary's bytes received over both connections: $summary"
    # The series judged as one: the file after the gap begins a time base of its own and is a
    # segment of its own, each checked and modelled alone.
    "$PS_CHECK" --quiet --model --expect-streams 3 vts_01_1.vob vts_01_2.vob > check.txt || fail "series: $(cat check.txt)"
    grep -q '^ok: 2 files, .*, 2 segments, ' check.txt || fail "series: $(cat check.txt)"
    [ "$(grep -c '^model ' check.txt)" -eq 6 ] || fail "series model: $(cat check.txt)"
    pass "ps_check --model over the series: 2 segments, each judged on its own"
    ;;
  display)  # without -q, off a terminal: the wait shows on a kept line every 10 s
    sim_for --down-after-seconds 3 --down-for-seconds 14
    start_recording -host "$host" -port "$SIM_PORT" -nort -retry 1 -p 1ff 200 201
    stop_after_gaps 1 60
    waiting="^([0-9]{2}:[0-9]{2}:[0-9]{2} )?[0-9]{3}:[0-9]{2} receiver gone ([0-9]+):([0-9]{2}), ([0-9]+) attempts?, not delivering: PID 0x1ff PID 0x200 PID 0x201\$"
    grep -Ec "$waiting" rec.err > count.txt || true
    [ "$(cat count.txt)" -ge 2 ] || fail "expected two or more waiting lines: $(cat rec.err)"
    # How long the receiver has been gone and the attempts grow from line to line.
    sed -nE "s/$waiting/\\2 \\3 \\4/p" rec.err | awk '{ gone = $1 * 60 + $2 }
      NR > 1 && (gone < last_gone + 5 || $3 <= last_attempts) { bad = 1 }
      { last_gone = gone; last_attempts = $3 } END { exit bad }' ||
      fail "waiting lines do not go on: $(grep -E "$waiting" rec.err)"
    # The lines between the loss and the gap's end are waiting lines only.
    sed -n '/connecting again$/,/recording again at/p' rec.err | sed '1d;$d' | grep -Ev "$waiting" > other.txt || true
    [ ! -s other.txt ] || fail "other lines during the wait: $(cat other.txt)"
    pass "the wait on the progress display: $(grep -Ec "$waiting" rec.err) kept lines"
    expect_files "vts_01_1.vob vts_01_2.vob "
    expect_back_in_order
    expect_control 2 start
    ;;
  absent_at_start)  # no receiver for the first 6 s: the same lines, recording once it is there
    sim_for --down-after-seconds 0 --down-for-seconds 6
    record_with_retry
    stop_after_gaps 1 60 vts_01_1.vob
    expect_files "vts_01_1.vob "
    expect_gap_lines 1 1
    expect_back_in_order
    expect_control 2 start
    ;;
  dead_pid)  # one PID that never delivers: named on every attempt until it is left out after the
    # grace, then the recording goes on without it (status 2)
    sim_for
    start_recording -host "$host" -port "$SIM_PORT" -nort -retry 1 -p 1ff 200 2ff
    named="PID 0x2ff delivers nothing: stream 2 \\(audio, PID 0x2ff, $host:$SIM_PORT, TCP\\): nothing received in [0-9.]+ s; the receiver closed the connection\$"
    left_out="^WARNING: PID 0x2ff \\(stream 2\\) delivered nothing for 10 s: recording without it\$"
    wait_for_line "$left_out" rec.err 60
    wait_for_line "recording again" rec.err 30
    stop_recording
    expect_status 2
    head -n 1 rec.err | grep -Eq "^receiver lost at $clock \\($losses\\), connecting again\$" || fail "first line: $(cat rec.err)"
    sed -n 2p rec.err | grep -Eq "^$named" || fail "second line: $(cat rec.err)"
    # Attempt after attempt until it was left out, each named, numbered 1, 2, 3, ...
    sed -n "1,/delivered nothing for/p" rec.err | sed -nE "s/^attempt ([0-9]+): $named/\\1/p" |
      awk '$1 != NR { bad = 1 } END { exit bad }' || fail "attempts: $(cat rec.err)"
    sed -n '/delivered nothing for/,$p' rec.err | grep -q "^attempt" && fail "named after it was left out: $(cat rec.err)"
    grep -Ev "^attempt [0-9]+: $named|^receiver lost at|^$named|^recorded |$left_out|^writing " rec.err > other.txt || true
    grep -Evq " receiver gone [0-9]+:[0-9]{2}, [0-9]+ attempts?, not delivering: PID 0x2ff\$| rt:" other.txt &&
      fail "other lines: $(cat other.txt)"
    expect_summary "1 file" 1
    tail -n 1 rec.err | grep -q "; PID 0x2ff delivered nothing\$" || fail "summary: $(tail -n 1 rec.err)"
    pass "PID 0x2ff named on each of $(grep -c '^attempt' rec.err) attempts, then left out"
    expect_control 2 start
    ;;
  too_long)  # absent for longer than -retry 1: the end of today, the file written intact, and the
    # summary, the receiver's section daemon started again
    sim_for --down-after-seconds 3 --down-for-seconds 1000
    record_with_retry
    wait_recording
    expect_status 1
    tail -n 1 rec.err | grep -Eq "^$losses\$" || fail "last line: $(cat rec.err)"
    tail -n 3 rec.err | head -n 1 | grep -Eq "^recorded [0-9]{3}:[0-9]{2}: 1 file, [0-9]+ bytes written, 1 gap; " ||
      fail "summary before the context line and the message: $(cat rec.err)"
    [ "$(grep -Ec "^receiver lost at $clock \\($losses\\), connecting again\$" rec.err)" -eq 1 ] ||
      fail "loss line: $(cat rec.err)"
    grep -q "recording again" rec.err && fail "a gap line without recording again: $(cat rec.err)"
    [ "$(wc -l < rec.err)" -eq 4 ] || fail "other lines: $(cat rec.err)"
    pass "given up: the loss line, the summary, the context line, the message"
    expect_files "vts_01_1.vob "
    expect_control 1 start
    ;;
  first_seconds)  # the receiver goes away before the first file exists
    sim_for --down-after-seconds 0.2 --down-for-seconds 3
    record_with_retry
    stop_after_gaps 1 30 vts_01_1.vob
    expect_files "vts_01_1.vob "
    expect_gap_lines 1 1
    expect_control 2 start
    ;;
  udp)  # datagram delivery: the connections close, the datagrams stop, both come back
    sim_for --down-after-seconds 4 --down-for-seconds 0
    record_with_retry -udp 30000
    stop_after_gaps 1 30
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
    [ "$(wc -l < rec.err)" -eq 2 ] && head -n 1 rec.err | grep -Eq "^receiver lost at $clock \\($losses\\), connecting again\$" ||
      fail "lines: $(cat rec.err)"
    grep -Eq "^recorded 001:0[0-9]: 1 file, [0-9]+ bytes written, 1 gap" rec.err || fail "summary: $(cat rec.err)"
    pass "the time limit ended the wait, the gap counted: $(tail -n 1 rec.err)"
    expect_control 1 start
    ;;
  sigint)  # SIGINT while waiting for the receiver: an orderly end, the gap counted
    sim_for --down-after-seconds 3 --down-for-seconds 1000
    record_with_retry
    wait_for_line "connecting again" rec.err 30
    sleep 2  # the first attempts fail
    signal_recording USR2  # nothing to do while waiting
    stop_recording
    expect_status 0
    expect_files "vts_01_1.vob "
    [ "$(wc -l < rec.err)" -eq 2 ] && head -n 1 rec.err | grep -Eq "^receiver lost at $clock \\($losses\\), connecting again\$" ||
      fail "lines: $(cat rec.err)"
    expect_summary "1 file" 1
    pass "the loss line and the summary, 1 gap"
    expect_control 1 start
    ;;
  disk_full_at_recovery)  # the disk fills up during the gap: the next file fails, and goes
    unshare -rm true 2>/dev/null || { echo "mount namespaces are not available: skipped"; exit 77; }
    sim_for --down-after-seconds 3 --down-for-seconds 2
    mkdir small kept
    REC_STATUS=0
    # In a mount namespace of its own: a small file system, filled up while quorix waits.
    unshare -rm bash -c 'mount -t tmpfs -o size=8m quorix small && cd small || exit 99
      "$@" 2> ../rec.err & rec=$!
      for _ in $(seq 300); do grep -q "connecting again" ../rec.err && break; sleep 0.1; done
      dd if=/dev/zero of=filler bs=4k 2>/dev/null
      wait $rec; status=$?
      rm -f filler; cp ./* ../kept/ 2>/dev/null; exit $status' bash \
      "$QUORIX" -host "$host" -port "$SIM_PORT" -q -nort -retry 1 -p 1ff 200 201 || REC_STATUS=$?
    expect_status 1
    [ "$(tail -n 1 rec.err)" = "generate_mux_stream: fwrite failed" ] || fail "last line: $(cat rec.err)"
    [ "$(tail -n 2 rec.err | head -n 1)" = "vts_01_2.vob: write: No space left on device" ] || fail "context: $(cat rec.err)"
    tail -n 3 rec.err | head -n 1 | grep -Eq "^recorded [0-9]{3}:[0-9]{2}: 1 file, [0-9]+ bytes written, 1 gap; " ||
      fail "summary: $(cat rec.err)"
    [ "$(ls kept | tr '\n' ' ')" = "vts_01_1.vob " ] || fail "files left: $(ls -l kept)"
    pass "no empty file after the full disk at recovery: $(ls kept)"
    cd kept && cp ../reference.sums .
    expect_files "vts_01_1.vob "
    cd ..
    expect_control 2 start
    ;;
  *) fail "unknown case $case_name" ;;
esac
finish
