#!/usr/bin/env bash
# Every file boundary, each file judged alone: the decoder buffer model (ps_check --model) finds no
# late unit, no overflow and rising SCRs in files that a split ends (eight audio streams, at many
# split points), that a receiver drop ends (-retry), that a fatal end leaves, and that a video stall
# ends; AC-3 at 640 kbit/s plays in mplayer and mencoder, with and without -dvd, and dvdauthor finds
# a PTS on every packet that begins an audio frame; each file's audio covers its video span to
# within one audio frame at either end.
source "$(dirname "$0")/lib.sh"
: "${MAKE_SAMPLE:?}"
export VIDEO_FORMAT=PAL
MIXES="$(dirname "$MAKE_SAMPLE")/make_mixes.sh"
SIMS=0

# record_in DIR TS SECONDS "SIM OPTIONS" [quorix options...]: a recording of TS served by a
# simulator of its own, ended by SIGINT after SECONDS unless it ended before.
record_in() {
  local dir=$1 ts=$2 seconds=$3 sim_options=$4
  shift 4
  mkdir "$dir" && cd "$dir"
  SIMS=$((SIMS + 1))
  # shellcheck disable=SC2086
  SIM_TS=$ts start_sim "sim$SIMS" $sim_options
  start_recording -host 127.0.0.1 -port "$SIM_PORT" -nos -q "$@"
  for _ in $(seq $((seconds * 10))); do recording_running || break; sleep 0.1; done
  stop_recording
  stop_sims
  cd ..
}

# each_file_alone DIR [ps_check options...]: every file of DIR passes the model on its own.
each_file_alone() {
  local dir=$1 file
  shift
  for file in $(series "$dir"/vts_01_*.vob); do
    "$PS_CHECK" --quiet --model "$@" "$file" > "$dir/check.txt" ||
      fail "$file alone: $(grep -v '^  ' "$dir/check.txt" | head -8)"
  done
  pass "$dir: each of $(series "$dir"/vts_01_*.vob | wc -l) files passes the model alone"
}

sh "$MIXES" "$WORK/mixes.ts" 24
SAMPLE_AC3_BITRATE=640k bash "$MAKE_SAMPLE" "$WORK/ac3_640.ts"
EIGHT="-p 1ff 200 201 202 203 204 205 206 207"

# Eight audio streams (AC-3 at 448 and 640 kbit/s among them), split at many points.
for size in 5 6 7 9 11; do
  # shellcheck disable=SC2086
  record_in "eight_s$size" "$WORK/mixes.ts" 12 "--speed 2 --loop" -dvd -s "$size" $EIGHT
  each_file_alone "eight_s$size" --dvd
done

# A file that a receiver drop ends, with -retry; and the partial file of a fatal end.
record_in drop "$SAMPLE" 6 "--speed 2 --loop --down-after-seconds 2 --down-for-seconds 1" -dvd -retry 1 -p 1ff 200 201
[ -s drop/vts_01_2.vob ] || fail "no file after the drop: $(cat drop/rec.err)"
each_file_alone drop --dvd
record_in fatal "$SAMPLE" 6 "--speed 2" -dvd -p 1ff 200 201
grep -q "the receiver closed the connection" fatal/rec.err || fail "no fatal end: $(cat fatal/rec.err)"
each_file_alone fatal --dvd

# A file that a video stall ends (the receiver goes silent, then comes back).
record_in stall "$SAMPLE" 10 "--speed 2 --loop --stall-after-bytes 1500000 --stall-for-seconds 4" -dvd -retry 1 -p 1ff 200 201
each_file_alone stall --dvd

# AC-3 at 640 kbit/s: its first frame does not fit one packet; the frames after it must follow
# within a few packs for players to find the stream.
for mode in plain dvd; do
  options=()
  [ "$mode" = dvd ] && options=(-dvd)
  record_in "ac3_$mode" "$WORK/ac3_640.ts" 3 "--speed 2 --loop" "${options[@]}" -p 1ff 201
  file=ac3_$mode/vts_01_1.vob
  mplayer -quiet -vo null -ao null -frames 50 "$file" > "ac3_$mode/mplayer.log" 2>&1 || true
  grep -qE "ADecoder init failed|A52 sync failed" "ac3_$mode/mplayer.log" &&
    fail "mplayer finds no AC-3 decoder for $file: $(grep -E 'ADecoder|A52' "ac3_$mode/mplayer.log" | head -3)"
  status=0
  mencoder -quiet "$file" -ovc copy -oac copy -o "ac3_$mode/copy.avi" > "ac3_$mode/mencoder.log" 2>&1 || status=$?
  [ "$status" -eq 0 ] || fail "mencoder ended with status $status on $file: $(tail -3 "ac3_$mode/mencoder.log")"
  pass "$mode: mplayer and mencoder take the 640 kbit/s AC-3"
done
dvdauthor -o ac3_dvd/dvd -t ac3_dvd/vts_01_1.vob > ac3_dvd/dvdauthor.log 2>&1 || fail "dvdauthor: $(tail ac3_dvd/dvdauthor.log)"
grep -q "but has no PTS" ac3_dvd/dvdauthor.log && fail "a packet begins an audio frame without a PTS: $(grep 'no PTS' ac3_dvd/dvdauthor.log)"
pass "every packet that begins an AC-3 frame carries a PTS"

# span FILE SELECTOR: the first and last presented time of the stream's packets, in seconds.
span() {
  ffprobe -v error -select_streams "$2" -show_entries packet=pts_time,duration_time -of csv=p=0 "$1" |
    awk -F, 'NR == 1 || $1 < first { first = $1 } $1 + $2 > last { last = $1 + $2 } END { printf "%.3f %.3f\n", first, last }'
}

# Audio at the edges: each file's audio (MPEG audio, frames of 24 ms) covers its video span to
# within one frame at either end.
for file in $(series eight_s9/vts_01_*.vob) ac3_plain/vts_01_1.vob; do
  read -r video_first video_last < <(span "$file" v)
  read -r audio_first audio_last < <(span "$file" a:0)
  awk -v vf="$video_first" -v vl="$video_last" -v af="$audio_first" -v al="$audio_last" \
    'BEGIN { exit !(af - vf <= 0.032 && vf - af <= 0.032 && vl - al <= 0.032 && al - vl <= 0.032) }' ||
    fail "$file: video $video_first..$video_last, audio $audio_first..$audio_last"
done
pass "each file's audio covers its video to within a frame"
finish
