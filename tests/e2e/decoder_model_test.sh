#!/usr/bin/env bash
# The decoder buffer model over a table of stream mixes: video and 1, 3 or 8 audio streams (MPEG
# audio at 192 and 384 kbit/s, AC-3 at 448 and 640 kbit/s), recorded with and without -dvd, split
# by SIGUSR2 and by the size limit and ended by SIGINT. Judged over the series and file by file by
# ps_check's model (no buffer above the size the system header declares, no unit late), by ffmpeg
# -v error without a line, by mencoder -ovc copy -oac copy, with -dvd by dvdauthor (one VOBU per
# group of pictures, no time stamp that moves backwards); and every file opens with each audio
# stream's first packet, in PID order, within 0.1 s of the file's first SCR.
# Usage: decoder_model_test.sh CASE (a1, a3, a8, each .ps or .dvd: a3.dvd)
source "$(dirname "$0")/dvd_checks.sh"
source "$(dirname "$0")/lib.sh"
command -v mencoder > /dev/null || fail "mencoder is missing (tools/setup.sh installs it)"
export VIDEO_FORMAT=PAL

# tools/sample/make_mixes.sh: 0x200 + k is MPEG audio for even k, AC-3 for odd k.
case ${1:?case} in
  a1.*) pids="200" ;;
  a3.*) pids="201 202 203" ;;
  a8.*) pids="200 201 202 203 204 205 206 207" ;;
  *) fail "unknown case $1" ;;
esac
mode=${1#*.}
[ "$mode" = ps ] || [ "$mode" = dvd ] || fail "unknown mode $mode"
audio_count=$(wc -w <<< "$pids")

# The stream ids that the audio PIDs get, in PID order, as ffprobe names them: with -dvd numbered
# jointly (AC-3 0x80 + n, MPEG audio 0x1c0 + n), without it each kind on its own.
expected_ids() {
  local n=0 mpeg=0 ac3=0 pid
  for pid in $pids; do
    if [ $((0x$pid % 2)) -eq 1 ]; then
      [ "$mode" = dvd ] && printf '0x%x\n' $((0x80 + n)) || printf '0x%x\n' $((0x80 + ac3))
      ac3=$((ac3 + 1))
    else
      [ "$mode" = dvd ] && printf '0x%x\n' $((0x1c0 + n)) || printf '0x%x\n' $((0x1c0 + mpeg))
      mpeg=$((mpeg + 1))
    fi
    n=$((n + 1))
  done
}

# scr_at FILE PACK: the SCR base of a pack, in 90 kHz ticks.
scr_at() {
  local b
  b=($(od -An -tu1 -j $(($2 * 2048 + 4)) -N 5 "$1"))
  echo $(( (((b[0] >> 3) & 7) << 30) | ((b[0] & 3) << 28) | (b[1] << 20) | (((b[2] >> 3) & 31) << 15) |
           ((b[2] & 3) << 13) | (b[3] << 5) | (b[4] >> 3) ))
}

# first_audio_packs FILE: "ID PACK" for each audio stream, in the order their first packets come
# among the first 200 packs (ids as ffprobe names them: 0x1c0 for MPEG audio 0xC0, 0x80 for AC-3
# sub-stream 0x80). Each pack: the pack header, a system header where there is one, then the PES
# packet read here.
first_audio_packs() {
  od -An -v -tu1 -w2048 -N $((200 * 2048)) "$1" | awk '{
    p = 15
    if ($p == 0 && $(p + 1) == 0 && $(p + 2) == 1 && $(p + 3) == 187) p += 6 + $(p + 4) * 256 + $(p + 5)
    id = $(p + 3)
    name = ""
    if (id >= 192 && id <= 223) name = sprintf("0x1%x", id)
    if (id == 189) name = sprintf("0x%x", $(p + 9 + $(p + 8)))
    if (name != "" && !seen[name]++) print name, NR - 1
  }'
}

sh "$(dirname "$MAKE_SAMPLE")/make_mixes.sh" mixes.ts 12
SIM_TS=$WORK/mixes.ts start_sim sim --speed 2
args=(-host 127.0.0.1 -port "$SIM_PORT" -nos -q -s 5)
check=(--quiet --model)
if [ "$mode" = dvd ]; then
  args+=(-dvd)
  check+=(--dvd)
fi
start_recording "${args[@]}" -p 1ff $pids
# SIGUSR2 once the first file holds half a second or so; the size limit splits the rest.
for _ in $(seq 200); do [ "$(stat -c %s vts_01_1.vob 2>/dev/null || echo 0)" -gt 600000 ] && break; sleep 0.05; done
signal_recording USR2
sleep 3
stop_recording
expect_status 0
files=($(series vts_01_*.vob))
[ ${#files[@]} -ge 3 ] || fail "expected files split by SIGUSR2 and by -s 5, got ${files[*]}"

"$PS_CHECK" "${check[@]}" --expect-streams $((audio_count + 1)) "${files[@]}" > model.txt ||
  fail "ps_check --model over the series: $(grep -v '^model' model.txt | head -5)"
[ "$(grep -c '^model .*: [0-9]* units, 0 late, largest occupancy' model.txt)" -eq $((audio_count + 1)) ] ||
  fail "ps_check --model: $(cat model.txt)"
pass "the decoder model over ${#files[@]} files: no overflow, no late unit in $((audio_count + 1)) streams"
for i in "${!files[@]}"; do
  more=()
  [ "$mode" = ps ] && [ "$i" -gt 0 ] && more=(--continuation)
  "$PS_CHECK" "${check[@]}" "${more[@]}" "${files[$i]}" > "model_$i.txt" ||
    fail "ps_check --model ${files[$i]}: $(grep -v '^model' "model_$i.txt" | head -5)"
done
pass "the decoder model file by file: no overflow, no late unit"

expected=$(expected_ids)
for f in "${files[@]}"; do
  first_audio_packs "$f" > first.txt
  [ "$(cut -d' ' -f1 first.txt)" = "$expected" ] ||
    fail "$f: audio streams begin in the order $(cut -d' ' -f1 first.txt | tr '\n' ' '), expected $(echo $expected)"
  start=$(scr_at "$f" 0)
  while read -r id pack; do
    [ $(($(scr_at "$f" "$pack") - start)) -le 9000 ] || fail "$f: stream $id begins in pack $pack, $(($(scr_at "$f" "$pack") - start)) ticks in"
  done < first.txt
done
pass "every file opens with each audio stream in PID order within 0.1 s: $(echo $expected)"

for f in "${files[@]}"; do decodes_clean "$f"; done
for f in "${files[@]}"; do
  status=0
  mencoder "$f" -ovc copy -oac copy -o "$f.avi" > mencoder.log 2>&1 || status=$?
  [ $status -eq 0 ] || fail "mencoder -ovc copy -oac copy $f ended with status $status: $(tail -3 mencoder.log)"
done
pass "mencoder copies every file with status 0"

if [ "$mode" = dvd ]; then
  author dvd "${files[@]}"
  vobus=$(vobu_count dvd/VIDEO_TS/VTS_01_*.VOB)
  gops=$(gop_count "${files[@]}")
  within_one "$vobus" "$gops" || fail "dvdauthor built $vobus VOBUs for $gops groups of pictures"
  pass "dvdauthor takes the files as one title: $vobus VOBUs for $gops groups, no time stamp moves backwards"
fi
finish
