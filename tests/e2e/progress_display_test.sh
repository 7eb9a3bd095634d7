#!/usr/bin/env bash
# What standard error shows: redrawn progress lines only on a terminal, kept lines in a log (each
# after the clock time), every other line on a line of its own, each new file announced, and one
# summary line at the end.
source "$(dirname "$0")/lib.sh"

clock='[0-9]{2}:[0-9]{2}:[0-9]{2}'
progress='[0-9]{3}:[0-9]{2}( rt:[0-9]{4,})+ [0-9]+\.[0-9]{1,2} [MG]B written(, [0-9]{3}:[0-9]{2} left)?'
status_line="^$clock $progress\$"
summary_of() { grep -E '^recorded ' "$1"; }

# seconds_of HH:MM:SS: seconds since midnight.
seconds_of() { local h m s; IFS=: read -r h m s <<< "$1"; echo $(( 10#$h * 3600 + 10#$m * 60 + 10#$s )); }

# nominal_kbits SIMLOG PID SPEED: the rate at which the simulated receiver sends PID, in kbit/s.
nominal_kbits() {
  local bytes ticks
  bytes=$(sed -nE "s/.*PID 0x$2: stream_id 0x[0-9a-f]+, [0-9]+ PES packets, ([0-9]+) bytes.*/\1/p" "$1")
  ticks=$(sed -nE 's/.*one repetition = ([0-9]+) PTS ticks.*/\1/p' "$1")
  echo $(( bytes * 8 * 90000 * $3 / ticks / 1000 ))
}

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

# Into a file: no redraws, the kept lines (every ten seconds, after the clock time), the files, the
# summary.
started=$(date +%T)
start_recording -host 127.0.0.1 -port "$SIM_PORT" -nos -m 1 -p 1ff 200 201
sleep 4
signal_recording USR2
sleep 9
stop_recording
ended=$(date +%T)
expect_status 0
! grep -q $'\r' rec.err || fail "a log file got redrawn lines: $(od -c rec.err | head)"
[ "$(tail -c 1 rec.err | od -An -tx1 | tr -d ' ')" = 0a ] || fail "the last line has no line end"
grep -Eq "$status_line" rec.err || fail "no progress line in the log: $(cat rec.err)"
# The first line (whenever the channels were open), then one every ten seconds.
bad=$(grep -E "^$clock [0-9]{3}:[0-9]{2}" rec.err | tail -n +2 | grep -vE "^$clock [0-9]{3}:[0-9]0 " || true)
[ -z "$bad" ] || fail "progress lines other than the kept ones: $bad"
grep -Eq "^$clock 000:10 rt:[0-9]+ rt:[0-9]+ rt:[0-9]+ [0-9.]+ MB written, 000:50 left\$" rec.err ||
  fail "the line kept at ten seconds is missing, or does not count down the minute of -m: $(cat rec.err)"
[ "$(grep -cE "^$clock [0-9]{3}:[0-9]{2}" rec.err)" -le 2 ] || fail "more than the first and the tenth second: $(cat rec.err)"
# Each clock time lies within the run (unless it crossed midnight).
if [ "$(seconds_of "$ended")" -ge "$(seconds_of "$started")" ]; then
  for at in $(grep -oE "^$clock" rec.err); do
    [ "$(seconds_of "$at")" -ge "$(seconds_of "$started")" ] && [ "$(seconds_of "$at")" -le "$(seconds_of "$ended")" ] ||
      fail "clock time $at outside the run ($started to $ended): $(cat rec.err)"
  done
fi
# The first line's rates are those of the streams, not of the burst the receiver sends on
# connecting over the few milliseconds until the last channel was open (which gave 100 times the
# rate): within three times what the simulated receiver sends.
read -r -a first_rates <<< "$(grep -m1 -E "^$clock [0-9]{3}:[0-9]{2} " rec.err | grep -oE 'rt:[0-9]+' | tr -d 'rt:' | tr '\n' ' ')"
i=0
for pid in 1ff 200 201; do
  nominal=$(nominal_kbits sim.log "$pid" 4)
  [ "${first_rates[$i]}" -gt 0 ] && [ "${first_rates[$i]}" -lt $(( 3 * nominal )) ] ||
    fail "first line: PID $pid at ${first_rates[$i]} kbit/s, sent at $nominal: $(grep -m1 -E "^$clock" rec.err)"
  i=$((i + 1))
done
# What the kept lines say was written grows and stays within what the files hold.
grep -vE "$status_line" rec.err | grep -vE '^(writing vts_01_[12]\.vob|recorded .*)$' &&
  fail "lines that are neither progress, file nor summary: $(cat rec.err)"
[ "$(grep -c '^writing vts_01_1\.vob$' rec.err)" -eq 1 ] && [ "$(grep -c '^writing vts_01_2\.vob$' rec.err)" -eq 1 ] ||
  fail "each file announced once: $(cat rec.err)"
line=$(tail -n 1 rec.err)
grep -Eq '^recorded 000:1[0-9]: 2 files, [0-9]+ bytes written; 0xe0 PID 0x1ff [0-9]+ bytes received; 0xc0 PID 0x200 [0-9]+ bytes received; 0xbd PID 0x201 [0-9]+ bytes received$' <<< "$line" ||
  fail "summary: $line"
on_disk=$(( $(stat -c %s vts_01_1.vob) + $(stat -c %s vts_01_2.vob) ))
[ "$(bytes_of "$line" files,)" -eq "$on_disk" ] || fail "summary says $(bytes_of "$line" files,) bytes, the files hold $on_disk"
previous=0
for megabytes in $(grep -E "^$clock [0-9]{3}:" rec.err | grep -oE '[0-9]+\.[0-9] MB written' | grep -oE '^[0-9.]+'); do
  tenths=${megabytes/./}
  tenths=$((10#$tenths))
  [ "$tenths" -ge "$previous" ] && [ $(( tenths * 100000 )) -le $(( on_disk + 50000 )) ] ||
    fail "$megabytes MB written in a progress line, $on_disk bytes on disk: $(cat rec.err)"
  previous=$tenths
done
[ "$previous" -gt 0 ] || fail "no progress line counted a byte written: $(cat rec.err)"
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
# screen FILE: what a terminal shows for FILE, the line being drawn each time the cursor goes back
# to its start ("\r") or to the next line: ESC [ K erases from the cursor to the end of the line,
# any other character overwrites.
screen() {
  LC_ALL=C awk '{
    shown = ""; column = 0
    for (i = 1; i <= length($0); i++) {
      c = substr($0, i, 1)
      if (c == "\r") { if (column > 0) print shown; column = 0; continue }
      if (c == "\033" && substr($0, i + 1, 2) == "[K") { shown = substr(shown, 1, column); i += 2; continue }
      shown = substr(shown, 1, column) c substr(shown, column + 2)
      column++
    }
    print shown
  }' "$1"
}
# redraw_lengths FILE: the length of each progress line drawn, in order.
redraw_lengths() {
  tr '\r' '\n' < "$1" | sed 's/\x1b\[K//g' | grep -E "^$progress\$" | awk '{ print length($0) }'
}
# shows_whole_lines FILE: every progress line on the screen, whenever it was drawn, is a whole
# one, with nothing left of a longer line drawn before it.
shows_whole_lines() {
  local stale
  screen "$1" > screen.txt
  grep -qE "^[0-9]{3}:[0-9]{2} rt:" screen.txt || fail "no progress line on the screen: $(od -c "$1" | head)"
  stale=$(grep -E "^[0-9]{3}:[0-9]{2} rt:" screen.txt | grep -vE "^$progress\$" || true)
  [ -z "$stale" ] || fail "progress lines with characters left over from longer ones: $stale"
}
mkdir tty && cd tty
# A jump in the video time stamps gives a warning in the middle of the redrawn lines.
start_sim jumpy --speed 4 --loop --pts-jump 1ff@2=900000
on_terminal "$QUORIX" -host 127.0.0.1 -port "$SIM_PORT" -nos -p 1ff 200
wait_for_file quorix.pid
sleep 5
signal_descendant INT "$(cat quorix.pid)" "$TTY_PID"
wait "$TTY_PID" || REC_STATUS=$?
expect_status 0
grep -q $'\r[0-9][0-9][0-9]:[0-9][0-9] rt:' tty.out || fail "no redrawn line on the terminal: $(od -c tty.out | head)"
starts_lines tty.out recorded
starts_lines tty.out writing
starts_lines tty.out 'video pts jump = +10\.0 s, followed'
[ "$(tail -c 1 tty.out | od -An -tx1 | tr -d ' ')" = 0a ] || fail "the terminal's last line has no line end"
grep -qE "^$clock " tty.out && fail "a terminal got clock times: $(cat tty.out)"
shows_whole_lines tty.out
pass "terminal: redrawn lines, a warning and the summary on lines of their own, a final line end"

# A redraw that gets shorter: the video stalls for two seconds, so the line after the stall shows a
# rate of four digits where the one before had five; nothing of the longer line stays on screen.
mkdir shorter && cd shorter
start_sim shrinking --speed 4 --loop --stall-after-bytes 5000000 --stall-for-seconds 2
on_terminal "$QUORIX" -host 127.0.0.1 -port "$SIM_PORT" -nos -m 5 -p 1ff 200
wait_for_file quorix.pid
sleep 8
signal_descendant INT "$(cat quorix.pid)" "$TTY_PID"
wait "$TTY_PID" || REC_STATUS=$?
expect_status 0
redraw_lengths tty.out | awk 'NR > 1 && $1 < last { shorter = 1 } { last = $1 } END { exit !shorter }' ||
  fail "no redraw shorter than the line before it: $(redraw_lengths tty.out | tr '\n' ' ')"
shows_whole_lines tty.out
pass "terminal: a shorter redraw leaves no characters of the longer one"
cd ..

# final_screen FILE: the lines a terminal holds at the end: "\r" goes back to the line's start,
# "\n" to the next line, ESC [ K erases to the line's end.
final_screen() {
  LC_ALL=C awk 'BEGIN { RS = "\001" } {
    row = 0; column = 0
    for (i = 1; i <= length($0); i++) {
      c = substr($0, i, 1)
      if (c == "\r") { column = 0; continue }
      if (c == "\n") { row++; column = 0; continue }
      if (c == "\033" && substr($0, i + 1, 2) == "[K") { line[row] = substr(line[row], 1, column); i += 2; continue }
      line[row] = substr(line[row], 1, column) c substr(line[row], column + 2)
      column++
    }
    for (r = 0; r <= row; r++) print line[r]
  }' "$1"
}

# The receiver gone for a few seconds with -retry, on a terminal: the wait line is redrawn in
# place, one line on the screen for the gap, not a new one at its start and every ten seconds.
mkdir gap && cd gap
start_sim gone --speed 4 --loop --down-after-seconds 1 --down-for-seconds 5
on_terminal "$QUORIX" -host 127.0.0.1 -port "$SIM_PORT" -nos -retry 1 -p 1ff 200
wait_for_file quorix.pid
for _ in $(seq 300); do grep -aq 'recording again' tty.out && break; sleep 0.05; done
grep -aq 'recording again' tty.out || fail "gap: no recording again: $(tr -d '\r' < tty.out)"
signal_descendant INT "$(cat quorix.pid)" "$TTY_PID"
wait "$TTY_PID" || REC_STATUS=$?
expect_status 0
final_screen tty.out > final.txt
[ "$(grep -c ' receiver gone ' final.txt)" -eq 1 ] || fail "gap: wait lines on the screen: $(cat final.txt)"
[ "$(grep -ac ' receiver gone ' <(tr '\r' '\n' < tty.out))" -ge 2 ] || fail "gap: the wait line was never redrawn"
pass "terminal: the -retry wait line redrawn in place, one line on the screen"
cd ..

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
