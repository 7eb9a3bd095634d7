#!/usr/bin/env bash
# Teletext subtitles recorded beside the program stream: the SRT files beside each file of a
# series split by -s, judged file by file against ffmpeg's teletext decoder and mkvmerge's
# teletext conversion on the source (tools/sample/subtitles.ts, looped), moved onto the file's
# own time line (the recording's time line less the file's start_time as ffprobe gives it):
# the same cues, cut where the file changes, the text identical, times within one frame. Then the
# names for one page, a language and two pages, and mpv loading the file by itself. Once more with
# the receiver's time stamps wrapping.
source "$(dirname "$0")/lib.sh"
for tool in ffmpeg ffprobe mkvmerge mkvextract mpv; do
  command -v "$tool" > /dev/null || { echo "SKIP: $tool not found"; exit 77; }
done
source "$(dirname "$0")/srt_cues.sh"
SOURCE=$(dirname "$SAMPLE")/subtitles.ts

# seconds_ms SECONDS: the same in ms, as a number awk takes.
seconds_ms() { awk -v s="$1" 'BEGIN { printf "%.3f", s * 1000 }'; }
start_ms() { seconds_ms "$(ffprobe -v error -show_entries format=start_time -of default=nw=1:nk=1 "$1")"; }
video_start_ms() {
  seconds_ms "$(ffprobe -v error -select_streams v:0 -show_entries stream=start_time -of default=nw=1:nk=1 "$1")"
}
# The end of a file's video: its last picture's PTS and one frame.
video_end_ms() {
  local last
  last=$(ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of default=nw=1:nk=1 "$1" | grep -E "^[0-9]" | sort -g | tail -1)
  awk -v s="$last" -v f="$FRAME_MS" 'BEGIN { printf "%.3f", s * 1000 + f }'
}

# The source's cues as ffmpeg and mkvmerge decode them, in ms from the source's first video PTS
# (both count from the source's start_time).
V0=$(video_start_ms "$SOURCE")
SHIFT=$(awk -v v="$V0" -v s="$(start_ms "$SOURCE")" 'BEGIN { print v - s }')
ffmpeg -nostdin -v error -y -fix_sub_duration -txt_format text -txt_page 888 -i "$SOURCE" -map 0:s:0 ffmpeg.srt
cues ffmpeg.srt "$SHIFT" > ffmpeg.cues
mkvmerge -q -o source.mkv "$SOURCE"
track=$(mkvmerge -i source.mkv | sed -n 's/^Track ID \([0-9]*\): subtitles (SubRip\/SRT)$/\1/p')
[ -n "$track" ] || fail "mkvmerge made no SRT track of the teletext: $(mkvmerge -i source.mkv)"
mkvextract -q source.mkv tracks "$track:mkvmerge.srt"
cues mkvmerge.srt "$SHIFT" > mkvmerge.cues
[ "$(wc -l < ffmpeg.cues)" -ge 3 ] || fail "the source gives $(wc -l < ffmpeg.cues) cues: $(cat ffmpeg.cues)"
# Each round of the looped source moves its time stamps by the video's span and a frame.
LOOP_MS=$(ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of default=nw=1:nk=1 "$SOURCE" | grep -E "^[0-9]" | sort -g |
  awk -v f="$FRAME_MS" 'NR == 1 { first = $1 } { last = $1 } END { printf "%.3f", (last - first) * 1000 + f }')

# expected REFERENCE FIRST_MS LOW_MS HIGH_MS ORIGIN_MS: the reference cues of every round, placed at
# FIRST_MS (where the recording has the source's first picture), cut to [LOW_MS, HIGH_MS), less
# ORIGIN_MS. A piece shorter than a frame left at a cut is not judged (within a frame of the cut
# either side may have it).
expected() {
  awk -v first="$2" -v low="$3" -v high="$4" -v origin="$5" -v loop="$LOOP_MS" -v frame="$FRAME_MS" '
    { s[NR] = $1; e[NR] = $2; t[NR] = substr($0, length($1) + length($2) + 3) }
    END {
      for (round = 0; first + round * loop < high; round++)
        for (i = 1; i <= NR; i++) {
          start = first + round * loop + s[i]; end = first + round * loop + e[i]
          if (end <= low || start >= high) continue
          if (start < low) start = low
          if (end > high) end = high
          if (end - start < frame) continue
          printf "%d %d %s\n", start - origin + 0.5, end - origin + 0.5, t[i]
        }
    }' "$1"
}

# spans_change REFERENCE FIRST_MS AT_MS: a cue of some round shows from more than a frame before
# AT_MS to more than a frame after it.
spans_change() {
  awk -v first="$2" -v at="$3" -v loop="$LOOP_MS" -v frame="$FRAME_MS" '
    { for (round = 0; round * loop <= at; round++) {
        start = first + round * loop + $1; end = first + round * loop + $2
        if (start < at - frame && end > at + frame) found = 1
      } }
    END { exit !found }' "$1"
}

# judge_series NAME [SIMULATOR OPTIONS...]: a series of several files, split by -s, from the
# looped source, in folder NAME; SIGINT once the fifth began. Each file's SRT judged against both
# references.
judge_series() {
  local name=$1 i file stem origin high last_end low=-1e12 cut_cues=0 compared=0 reference
  shift
  SIM_TS=$SOURCE start_sim "$name" --loop --speed 8 "$@"
  mkdir "$name"
  cd "$name"
  start_recording -nos -q -host 127.0.0.1 -port "$SIM_PORT" -s 5 -p 1ff 200 201 203/888:deu
  wait_for_file vts_01_5.vob
  stop_recording
  expect_status 0 "$name"
  local files=($(series vts_01_*.vob))
  local first
  first=$(video_start_ms "${files[0]}")
  for i in "${!files[@]}"; do
    file=${files[$i]} stem=${files[$i]%.vob}
    [ -s "$stem.deu.srt" ] || fail "$name: no $stem.deu.srt beside $file: $(ls)"
    origin=$(start_ms "$file")
    # The last file's cues end where the recording stopped, at the next group's first picture,
    # which the file does not hold: they are judged up to its own last picture.
    last_end=1e12
    if [ $((i + 1)) -lt ${#files[@]} ]; then
      high=$(video_start_ms "${files[$((i + 1))]}")
    else
      high=$(video_end_ms "$file") last_end=$(awk -v h="$high" -v o="$origin" 'BEGIN { print h - o }')
    fi
    cues "$stem.deu.srt" | awk -v frame="$FRAME_MS" -v last="$last_end" '
      { $2 = $2 > last ? int(last + 0.5) : $2 } $2 - $1 >= frame' > "$stem.cues"
    for reference in ffmpeg mkvmerge; do
      expected "../$reference.cues" "$first" "$low" "$high" "$origin" > "$stem.$reference.cues"
      same_cues "$stem.cues" "$stem.$reference.cues" "$name, $file, $reference"
    done
    compared=$((compared + $(wc -l < "$stem.cues")))
    # A cue the file change cut goes on in the next file: both files were judged with it.
    if [ $((i + 1)) -lt ${#files[@]} ] && spans_change ../ffmpeg.cues "$first" "$high"; then cut_cues=$((cut_cues + 1)); fi
    low=$high
  done
  [ "$cut_cues" -ge 1 ] || fail "$name: no cue spans a file change of ${#files[@]} files: the test shows nothing of it"
  pass "$name: ${#files[@]} files, $compared cues compared, $cut_cues cut at a file change"
  cd ..
  stop_sims
}
judge_series series
# The receiver's time stamps wrap 2^33 three seconds into the source: the same cues.
judge_series wrap --pts-shift $(( (1 << 33) - 129600 - 3 * 90000 ))

# mpv takes the subtitle file beside the recording by itself.
(cd series && mpv --no-config --vo=null --ao=null --frames=1 vts_01_1.vob > mpv.out 2>&1) || fail "mpv: $(tail -3 series/mpv.out)"
grep -q "'vts_01_1.deu.srt' (subrip) (external)" series/mpv.out ||
  fail "mpv did not load vts_01_1.deu.srt: $(grep -i subs series/mpv.out)"
pass "mpv loads vts_01_1.deu.srt with vts_01_1.vob"

# The names: the plain name for one page, its language, the page numbers where two pages would
# share a name (a page that shows nothing leaves no file).
SIM_TS=$SOURCE start_sim names --loop --speed 8
while read -r name pids expected_files; do
  mkdir "$name"
  start_recording -nos -q -host 127.0.0.1 -port "$SIM_PORT" -m 0 -o "$name/r_" -p 1ff 200 $pids
  wait_recording
  expect_status 0 "$name"
  [ "$(cd "$name" && ls r_1.* | paste -sd ' ')" = "$expected_files" ] || fail "$name: $(cd "$name" && ls | paste -sd ' ')"
  grep -q "Guten Abend." "$name/${expected_files%% *}" || fail "$name: no cue in ${expected_files%% *}"
  pass "$name: $expected_files"
done << 'EOF'
one_page 203 r_1.srt r_1.vob 
page_chosen 203/888 r_1.srt r_1.vob 
language 203:deu r_1.deu.srt r_1.vob 
two_pages 203/888,777 r_1.888.srt r_1.vob 
EOF
# Standard output has no file to put a subtitle file beside: the teletext is decoded and dropped.
mkdir to_stdout
cd to_stdout
start_recording -nos -q -host 127.0.0.1 -port "$SIM_PORT" -m 0 -o - -p 1ff 200 203:deu > out.mpg
wait_recording
expect_status 0 "to standard output"
[ "$(ls -A | paste -sd ' ')" = "out.mpg rec.err" ] || fail "to standard output: $(ls -A)"
[ -s out.mpg ] || fail "to standard output: nothing written"
pass "to standard output: no subtitle file"
cd ..
finish
