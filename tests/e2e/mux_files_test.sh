#!/usr/bin/env bash
# Output files of a program stream recording: splitting by size, SIGUSR2, existing names, "-loop"
# and standard output.
source "$(dirname "$0")/lib.sh"

start_sim sim --speed 8 --loop
rec() { record "$@" -host 127.0.0.1 -port "$SIM_PORT" -nos -q -p 1ff 200 201; }

# Splitting at 5 MB (a threshold of 2 MiB): every file begins with a sequence-header video pack.
mkdir split && cd split
rec 5 -s 5
expect_status 0
files=($(series vts_01_*.vob))
[ ${#files[@]} -ge 3 ] || fail "expected several files with -s 5, got ${files[*]}"
"$PS_CHECK" --quiet "${files[@]}" > check.txt || fail "the series as one recording: $(cat check.txt)"
pass "${#files[@]} files, SCRs rising across them"
for f in "${files[@]:1}"; do
  "$PS_CHECK" --quiet --continuation "$f" > check.txt || fail "$f on its own: $(cat check.txt)"
  size=$(stat -c %s "$f")
  [ $((size % 2048)) -eq 0 ] || fail "$f is not a whole number of packs"
done
for f in "${files[@]:0:${#files[@]}-1}"; do
  [ "$(stat -c %s "$f")" -gt 2097152 ] || fail "$f ended before the threshold"
done
pass "each file is valid on its own and every full file passed the threshold"
cd ..

# Two SIGUSR2 in a row give one new file. They go out together: two separate sends can be a file
# change apart on a loaded machine (a group of pictures takes 60 ms at this speed).
mkdir usr2 && cd usr2
start_recording -host 127.0.0.1 -port "$SIM_PORT" -nos -q -p 1ff 200 201
sleep 2
signal_recording USR2 2
sleep 2
stop_recording
expect_status 0
[ "$(series vts_01_*.vob | tr '\n' ' ')" = "vts_01_1.vob vts_01_2.vob " ] ||
  fail "two SIGUSR2 gave: $(series vts_01_*.vob | tr '\n' ' ')"
"$PS_CHECK" --quiet vts_01_1.vob vts_01_2.vob > check.txt || fail "$(cat check.txt)"
pass "two SIGUSR2 give one new file"
cd ..

# Existing files are skipped, never overwritten.
mkdir existing && cd existing
echo keep > vts_01_1.vob
mkdir vts_01_2.vob
rec 2
expect_status 0
[ "$(cat vts_01_1.vob)" = keep ] || fail "an existing file was overwritten"
grep -q "^file vts_01_1.vob exists, trying next$" rec.err || fail "no message for vts_01_1.vob: $(cat rec.err)"
grep -q "^file vts_01_2.vob exists, trying next$" rec.err || fail "no message for the directory vts_01_2.vob"
"$PS_CHECK" --quiet vts_01_3.vob > check.txt || fail "vts_01_3.vob: $(cat check.txt)"
pass "existing names skipped"
cd ..

# "-loop" alternates between two files.
mkdir loop && cd loop
rec 4 -s 5 -loop
expect_status 0
[ "$(series vts_01_*.vob | tr '\n' ' ')" = "vts_01_1.vob vts_01_2.vob " ] ||
  fail "-loop wrote: $(series vts_01_*.vob | tr '\n' ' ')"
grep -q "exists" rec.err && fail "-loop looked for existing files"
# Far more than two files were begun (some 20 MB at a threshold of 2 MiB), two are on disk.
grep -Eq '^recorded [0-9]+:[0-9]+: 2 files, ' rec.err || fail "-loop summary: $(tail -n 1 rec.err)"
pass "-loop alternates between two files, and the summary counts the two"
cd ..

# "-o -" writes the program stream to standard output.
mkdir stdout && cd stdout
start_recording -host 127.0.0.1 -port "$SIM_PORT" -nos -q -p 1ff 200 201 -o - > out.vob
sleep 2
signal_recording USR2  # no new file on standard output
sleep 1
stop_recording
expect_status 0
[ -z "$(ls | grep -v -e '^out.vob$' -e '^rec.err$')" ] || fail "files besides standard output: $(ls)"
"$PS_CHECK" --quiet --expect-streams 3 out.vob > check.txt || fail "standard output: $(cat check.txt)"
pass "-o - writes the program stream to standard output"
cd ..

# "-m 1": the time limit ends the recording by itself once a minute has passed (the shortest
# limit: a limit must be a whole number of minutes, 1 or more).
# In real time, so that the minute's file stays small.
mkdir limit && cd limit
start_sim realtime --speed 1 --loop
start_recording -host 127.0.0.1 -port "$SIM_PORT" -nos -q -p 1ff 200 201 -m 1
for _ in $(seq 900); do recording_running || break; sleep 0.1; done
recording_running && { stop_recording; fail "-m 1 did not end the recording"; }
wait_recording
expect_status 0
"$PS_CHECK" --quiet vts_01_1.vob > check.txt || fail "$(cat check.txt)"
pass "-m 1 ends the recording at the next sequence header"
finish
