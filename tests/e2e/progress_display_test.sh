#!/usr/bin/env bash
# What standard error shows: redrawn progress lines only on a terminal, kept lines in a log, every
# other line on a line of its own, each new file announced, and one summary line at the end.
source "$(dirname "$0")/lib.sh"

status_line='^[0-9]{3}:[0-9]{2}( rt:[0-9]+)+$'
summary_of() { grep -E '^recorded ' "$1"; }

# starts_lines FILE PATTERN: PATTERN (extended regex) occurs in FILE, and wherever it does it
# begins a line: nothing (such as a redrawn progress line ended by "\r") stands before it.
starts_lines() {
  local file=$1 pattern=$2 anywhere at_start
  anywhere=$(grep -acE "$pattern" "$file" || true)
  at_start=$(grep -acE "^($pattern)" "$file" || true)
  [ "$anywhere" -gt 0 ] || fail "no \"$pattern\" in $file"
  [ "$anywhere" -eq "$at_start" ] || fail "\"$pattern\" does not begin a line in $file: $(grep -aE "$pattern" "$file" | od -c | head)"
}

# bytes_of LINE WORD: the number of bytes after WORD in a summary line.
bytes_of() { grep -oE "$2 [0-9]+ bytes" <<< "$1" | grep -oE '[0-9]+ bytes' | grep -oE '[0-9]+'; }

start_sim sim --speed 4 --loop

# Into a file: no redraws, the kept lines (every ten seconds), the files, the summary.
start_recording -host 127.0.0.1 -port "$SIM_PORT" -nos -p 1ff 200 201
sleep 4
kill -USR2 "$REC_PID"
sleep 9
stop_recording
expect_status 0
! grep -q $'\r' rec.err || fail "a log file got redrawn lines: $(od -c rec.err | head)"
[ "$(tail -c 1 rec.err | od -An -tx1 | tr -d ' ')" = 0a ] || fail "the last line has no line end"
grep -Eq "$status_line" rec.err || fail "no progress line in the log: $(cat rec.err)"
# The first line (whenever the channels were open), then one every ten seconds.
bad=$(grep -E '^[0-9]{3}:[0-9]{2}' rec.err | tail -n +2 | grep -vE '^[0-9]{3}:[0-9]0 ' || true)
[ -z "$bad" ] || fail "progress lines other than the kept ones: $bad"
grep -Eq '^000:10 ' rec.err || fail "the line kept at ten seconds is missing: $(cat rec.err)"
[ "$(grep -cE '^[0-9]{3}:[0-9]{2}' rec.err)" -le 2 ] || fail "more than the first and the tenth second: $(cat rec.err)"
grep -vE "$status_line" rec.err | grep -vE '^(writing vts_01_[12]\.vob|recorded .*)$' &&
  fail "lines that are neither progress, file nor summary: $(cat rec.err)"
[ "$(grep -c '^writing vts_01_1\.vob$' rec.err)" -eq 1 ] && [ "$(grep -c '^writing vts_01_2\.vob$' rec.err)" -eq 1 ] ||
  fail "each file announced once: $(cat rec.err)"
line=$(tail -n 1 rec.err)
grep -Eq '^recorded 000:1[0-9]: 2 files, [0-9]+ bytes written; 0xe0 PID 0x1ff [0-9]+ bytes received; 0xc0 PID 0x200 [0-9]+ bytes received; 0xbd PID 0x201 [0-9]+ bytes received$' <<< "$line" ||
  fail "summary: $line"
on_disk=$(( $(stat -c %s vts_01_1.vob) + $(stat -c %s vts_01_2.vob) ))
[ "$(bytes_of "$line" files,)" -eq "$on_disk" ] || fail "summary says $(bytes_of "$line" files,) bytes, the files hold $on_disk"
for pid in 1ff 200 201; do
  [ "$(bytes_of "$line" "PID 0x$pid")" -gt 0 ] || fail "PID $pid received nothing: $line"
done
pass "log file: kept lines only, files announced, summary with the bytes on disk"

# -q: the summary alone.
mkdir quiet && cd quiet
record 2 -host 127.0.0.1 -port "$SIM_PORT" -nos -q -p 1ff 200
expect_status 0
[ "$(wc -l < rec.err)" -eq 1 ] || fail "-q printed more than the summary: $(cat rec.err)"
grep -Eq '^recorded 000:0[0-9]: 1 file, [0-9]+ bytes written; 0xe0 PID 0x1ff [0-9]+ bytes received; 0xc0 PID 0x200 [0-9]+ bytes received$' rec.err ||
  fail "summary: $(cat rec.err)"
[ "$(bytes_of "$(cat rec.err)" file,)" -eq "$(stat -c %s vts_01_1.vob)" ] || fail "bytes written differ from the file"
pass "-q: the summary line alone"
cd ..

# UDP: datagrams lost per stream.
mkdir udp && cd udp
start_sim lossy --speed 4 --loop --udp-drop-every 40
udp_port=$(( 20000 + RANDOM % 20000 ))
record 3 -host 127.0.0.1 -port "$SIM_PORT" -nos -q -udp "$udp_port" -p 1ff 200
expect_status 0
grep -Eq '^recorded 000:0[0-9]: 1 file, [0-9]+ bytes written; 0xe0 PID 0x1ff [0-9]+ bytes received, [0-9]+ datagrams lost; 0xc0 PID 0x200 [0-9]+ bytes received, [0-9]+ datagrams lost$' rec.err ||
  fail "UDP summary: $(cat rec.err)"
lost=$(grep -oE '0xe0 PID 0x1ff [0-9]+ bytes received, [0-9]+' rec.err | grep -oE '[0-9]+$')
[ "$lost" -gt 0 ] || fail "one datagram in 40 left out, none counted lost: $(cat rec.err)"
pass "UDP: $lost video datagrams lost in the summary"
cd ..

# On a terminal: redrawn lines, and every other line begins on a line of its own.
command -v script > /dev/null || { echo "script is missing: terminal cases left out"; finish; exit 0; }
on_terminal() {
  REC_STATUS=0
  script -qefc "sh -c 'echo \$\$ > quorix.pid; exec \"\$0\" \"\$@\"' $*" /dev/null < /dev/null > tty.out 2>&1 &
  TTY_PID=$!
}
mkdir tty && cd tty
# A jump in the video time stamps gives a warning in the middle of the redrawn lines.
start_sim jumpy --speed 4 --loop --pts-jump 1ff@2=900000
on_terminal "$QUORIX" -host 127.0.0.1 -port "$SIM_PORT" -nos -p 1ff 200
wait_for_file quorix.pid
sleep 3
kill -INT "$(cat quorix.pid)"
wait "$TTY_PID" || REC_STATUS=$?
expect_status 0
grep -q $'\r[0-9][0-9][0-9]:[0-9][0-9] rt:' tty.out || fail "no redrawn line on the terminal: $(od -c tty.out | head)"
starts_lines tty.out recorded
starts_lines tty.out writing
starts_lines tty.out 'video pts jump = +10\.0 s, followed'
[ "$(tail -c 1 tty.out | od -An -tx1 | tr -d ' ')" = 0a ] || fail "the terminal's last line has no line end"
pass "terminal: redrawn lines, a warning and the summary on lines of their own, a final line end"

# A fatal error on a terminal: the context line and the message each on a line of their own.
mkdir stall && cd stall
start_sim stall --speed 4 --loop --stall-after-bytes 2000000
rm -f quorix.pid
on_terminal "$QUORIX" -host 127.0.0.1 -port "$SIM_PORT" -nos -p 1ff 200
wait "$TTY_PID" || REC_STATUS=$?
expect_status 1
starts_lines tty.out 'stream [01] \((video|audio), PID 0x' 
tr -d '\r' < tty.out | tail -n 1 | grep -Eq '^(SearchStreamId: timeout wait for data|CopyBuffer: timeout waiting for data|xlist::getelem timeout wait for data|m_fill_(video|audio): timeout waiting with all buffers filled)$' ||
  fail "message: $(tr -d '\r' < tty.out | tail -n 3)"
pass "terminal: a fatal message after its context, each on a line of its own"
cd ../..
finish
