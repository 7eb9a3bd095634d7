#!/usr/bin/env bash
# The default output as players and remuxers take it, judged by tools this project did not write:
# each part of a split recording decodes on its own without a line from `ffmpeg -v error`; the
# parts together remuxed with `ffmpeg -c copy` to Matroska give every audio stream time stamps one
# frame apart throughout, ffprobe sees every AC-3 stream as a stream of its own, and tstools'
# psreport finds no AC-3 sync error where a packet says a frame begins.
# Usage: players_test.sh CASE (a1, a2, a3, a8: the number of audio streams).
source "$(dirname "$0")/lib.sh"
command -v psreport > /dev/null || fail "psreport is missing (tools/setup.sh installs tstools)"

# audio PIDs (0x200 MPEG audio, 0x201 AC-3); split: a file change asked for by SIGUSR2 halfway, and
# with 8 audio streams by the size limit as well (-s 5)
case ${1:?case} in
  a1) pids="200" split=0 ;;
  a2) pids="201 200" split=1 ;;
  a3) pids="201 200 201" split=0 ;;
  a8) pids="200 201 200 201 200 200 200 200" split=1 ;;
  *) fail "unknown case $1" ;;
esac
audio_count=$(wc -w <<< "$pids")
ac3_count=$(tr ' ' '\n' <<< "$pids" | grep -c 201 || true)

# At twice real time until the files hold about 4 s of the 7.68 s sample. The files' size, not
# the time, ends the recording: a loaded machine records less in the same time. About 420 kB a
# second of the video and the packs, 24 kB of each MPEG audio stream and 56 kB of each AC-3 one.
start_sim sim --speed 2
args=(-host 127.0.0.1 -port "$SIM_PORT" -nos -q)
[ "$audio_count" -eq 8 ] && args+=(-s 5)
start_recording "${args[@]}" -p 1ff $pids
if [ "$split" -eq 1 ]; then
  # The file change once the first file holds a second or so of the recording.
  for _ in $(seq 200); do [ "$(stat -c %s vts_01_1.vob 2>/dev/null || echo 0)" -gt 500000 ] && break; sleep 0.05; done
  signal_recording USR2
fi
enough=$(( 4 * (420000 + 24000 * (audio_count - ac3_count) + 56000 * ac3_count) ))
recorded() { cat vts_01_*.vob 2>/dev/null | wc -c; }
for _ in $(seq 600); do [ "$(recorded)" -ge "$enough" ] && break; recording_running || break; sleep 0.1; done
[ "$(recorded)" -ge "$enough" ] || fail "the files hold $(recorded) bytes, not $enough: $(cat rec.err)"
stop_recording
expect_status 0
files=($(series vts_01_*.vob))
[ "$split" -eq 0 ] || [ ${#files[@]} -ge 2 ] || fail "expected split files, got ${files[*]}"
"$PS_CHECK" --quiet --expect-streams $((audio_count + 1)) "${files[@]}" > check.txt || fail "$(cat check.txt)"
pass "ps_check accepts ${#files[@]} file(s)"

for f in "${files[@]}"; do decodes_clean "$f"; done
cat "${files[@]}" > all.vob
decodes_clean all.vob

ffmpeg -nostdin -v error -i all.vob -map 0 -c copy -y all.mkv > remux.log 2>&1 || fail "remux: $(cat remux.log)"
[ ! -s remux.log ] || fail "ffmpeg -c copy reports: $(head -5 remux.log)"
pass "ffmpeg -c copy to Matroska without a line"
ac3_seen=$(ffprobe -v error -select_streams a -show_entries stream=codec_name -of csv=p=0 all.mkv | grep -c ac3 || true)
audio_seen=$(ffprobe -v error -select_streams a -show_entries stream=index -of csv=p=0 all.mkv | wc -l)
[ "$audio_seen" -eq "$audio_count" ] && [ "$ac3_seen" -eq "$ac3_count" ] ||
  fail "ffprobe sees $audio_seen audio streams ($ac3_seen AC-3), expected $audio_count ($ac3_count)"
pass "ffprobe sees $audio_count audio streams, $ac3_count of them AC-3"

# Every step between consecutive audio time stamps is one frame (24 ms MPEG audio, 32 ms AC-3).
for index in $(ffprobe -v error -select_streams a -show_entries stream=index -of csv=p=0 all.mkv); do
  ffprobe -v error -select_streams "$index" -show_entries packet=pts_time,duration_time -of csv=p=0 all.mkv > steps.txt
  uneven=$(awk -F, 'NR > 1 { d = $1 - p; if (d < dur - 0.0011 || d > dur + 0.0011) { n++; if (!w) w = p " to " $1 } }
                    { p = $1; dur = $2 } END { print n + 0, w }' steps.txt)
  [ "${uneven%% *}" -eq 0 ] || fail "stream $index: ${uneven%% *} uneven steps, first ${uneven#* }"
  frames=$(wc -l < steps.txt)
  [ "$frames" -gt 100 ] || fail "stream $index: only $frames frames"
done
pass "every audio stream steps one frame at a time"

# psreport checks the frame that the pointer names even where a packet counts no frame header (a
# packet inside one long frame, the end of a file); only packets that count frames are judged.
if [ "$ac3_count" -gt 0 ]; then
  psreport -v all.vob > psreport.txt 2>&1 || fail "psreport failed: $(tail -3 psreport.txt)"
  errors=$(awk '/>>> frame_count/ { count = $3 } /expected AC3 sync/ { if (count != "00") n++ } END { print n + 0 }' psreport.txt)
  judged=$(grep -c ">>> frame_count" psreport.txt || true)
  [ "$judged" -gt 100 ] || fail "psreport read only $judged AC-3 packets"
  [ "$errors" -eq 0 ] || fail "psreport: $errors AC-3 sync errors: $(grep -m3 'expected AC3 sync' psreport.txt)"
  pass "psreport: no AC-3 sync error in $judged AC-3 packets"
fi
finish
