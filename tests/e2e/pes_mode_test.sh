#!/usr/bin/env bash
# "-pes": every stream's PES packets in a file series of its own.
source "$(dirname "$0")/lib.sh"

# The MPEG audio PID arrives with stream id 0xC3 and is written as 0xC0.
start_sim sim --speed 4 --loop --stream-id 200=c3
record 4 -host 127.0.0.1 -port "$SIM_PORT" -nos -q -log -pes -p 1ff 200 201
expect_status 0
[ "$(od -An -tx1 -N 4 log.1 | tr -d ' \n')" = 000001c3 ] || fail "the audio did not arrive as 0xC3"
[ "$(ls | grep -c '\.vob$')" -eq 3 ] || fail "files: $(ls)"
want_ids=(e0 c0 bd)
want_codecs=(mpeg2video mp2 ac3)
for i in 0 1 2; do
  f=vts_01_s${i}_p0.vob
  [ -s "$f" ] || fail "$f missing: $(ls)"
  "$PS_CHECK" --pes "$f" > check.txt || fail "$f: $(cat check.txt)"
  grep -q "stream ${want_ids[$i]}:" check.txt || fail "$f should hold stream ${want_ids[$i]}: $(cat check.txt)"
  [ "$(codecs "$f")" = "${want_codecs[$i]} " ] || fail "$f: ffprobe sees $(codecs "$f")"
  if [ "${want_ids[$i]}" = bd ]; then
    pes_payloads "$f" > ac3.es
    [ "$(od -An -tx1 -N 2 ac3.es | tr -d ' \n')" = 0b77 ] || fail "AC-3 payload does not begin with a sync frame"
    decodes_clean ac3.es
  else
    decodes_clean "$f"
  fi
done
pass "three series of back-to-back PES packets with ids e0, c0, bd"
# The video series begins with a sequence header right after the first PES header (with PTS).
[ "$(od -An -tx1 -j 14 -N 4 vts_01_s0_p0.vob | tr -d ' \n')" = "000001b3" ] ||
  fail "video does not begin with a sequence header: $(od -An -tx1 -N 20 vts_01_s0_p0.vob)"
pass "the first video packet begins with a sequence header"

# A size limit moves only the stream that reaches it; SIGUSR2 moves the first stream that checks.
mkdir split && cd split
start_recording -host 127.0.0.1 -port "$SIM_PORT" -nos -q -pes -s 5 -p 1ff 200 201
sleep 4
stop_recording
expect_status 0
[ -s vts_01_s0_p1.vob ] || fail "the video series did not move on: $(ls)"
[ -e vts_01_s1_p1.vob ] || [ -e vts_01_s2_p1.vob ] && fail "an audio series moved with the video: $(ls)"
for f in vts_01_s0_p*.vob; do
  [ "$(stat -c %s "$f")" -le 2097152 ] || fail "$f grew beyond the threshold: $(stat -c %s "$f")"
  "$PS_CHECK" --quiet --pes "$f" > check.txt || fail "$f: $(cat check.txt)"
done
pass "size limit: only the video series moves, no file beyond the threshold"
cd ..

mkdir usr2 && cd usr2
start_recording -host 127.0.0.1 -port "$SIM_PORT" -nos -q -pes -p 1ff 200 201
sleep 2
signal_recording USR2
sleep 1
stop_recording
expect_status 0
[ "$(ls | grep '\.vob$' | sort | tr '\n' ' ')" = "vts_01_s0_p0.vob vts_01_s0_p1.vob vts_01_s1_p0.vob vts_01_s2_p0.vob " ] ||
  fail "SIGUSR2 gave: $(ls | tr '\n' ' ')"
pass "SIGUSR2 moves only the first stream"
cd ..

# The base name "-" names files, standard output stays empty.
mkdir dash && cd dash
start_recording -host 127.0.0.1 -port "$SIM_PORT" -nos -q -pes -o - -p 1ff 200 > stdout.bin
sleep 2
stop_recording
expect_status 0
[ -s ./-s0_p0.vob ] && [ -s ./-s1_p0.vob ] || fail "files: $(ls)"
[ ! -s stdout.bin ] || fail "standard output was used"
pass "base name - gives -s0_p0.vob and -s1_p0.vob"
cd ..
finish
