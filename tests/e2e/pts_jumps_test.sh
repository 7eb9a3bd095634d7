#!/usr/bin/env bash
# Jumps in the received time stamps, one table row per stream kind and size: a jump that persists
# is followed with one warning per stream, an outlier is ignored with one, and the recording goes
# on with its streams together in files that the checker and ffmpeg take. Video jumps of 10 s at a
# group of pictures' start and inside one (at a B-picture, which came with a PTS only, and at a
# P-picture, which came with a DTS too) are measured in decoding order: the warning says 10.0 s
# and every stream keeps its course to the millisecond (audio and video stay in sync), every
# sequence-header pack carries its time stamps, and ffmpeg -c copy writes Matroska without a line.
# Usage: pts_jumps_test.sh GROUP, GROUP one of video, mp2, ac3, all, odd, gop.
source "$(dirname "$0")/lib.sh"

group=${1:?group}
declare -A kind=([1ff]=video [200]=audio [201]=audio)

# rows: NAME|SIMULATOR FAULT OPTIONS|EXPECTED WARNINGS (stream:event:seconds, space-separated)
rows=()
jump_rows() {  # WHICH STREAMS...: jumps of +-2 s, +-10 s, +-1 h at 3 s of content
  local which=$1 seconds
  shift
  for seconds in 2 -2 10 -10 3600 -3600; do
    local expected="" stream
    for stream in "$@"; do expected+="${kind[$stream]}:jump:$seconds "; done
    rows+=("jump_${seconds}s|--pts-jump $which@3=$((seconds * 90000))|$expected")
  done
}
case $group in
  video | mp2 | ac3)
    pid=$(case $group in video) echo 1ff ;; mp2) echo 200 ;; ac3) echo 201 ;; esac)
    jump_rows "$pid" "$pid"
    rows+=("outlier_10s|--pts-outlier $pid@3=900000|${kind[$pid]}:outlier:10")
    ;;
  all)
    jump_rows all 1ff 200 201
    ;;
  gop)
    for ticks in 900000 -900000; do
      seconds=$((ticks / 90000))
      rows+=("jump_${seconds}s_at_a_group|--pts-jump 1ff@3=$ticks|video:jump:$seconds")
      rows+=("jump_${seconds}s_at_a_b_picture|--pts-jump 1ff@3+1=$ticks|video:jump:$seconds")
      rows+=("jump_${seconds}s_at_a_p_picture|--pts-jump 1ff@3+3=$ticks|video:jump:$seconds")
    done
    # A whole number of video, MPEG audio and AC-3 frames: the looped sample's streams run on
    # without overlap, so each keeps its course where the file repeats.
    SAMPLE_DURATION=7.68 bash "$MAKE_SAMPLE" seamless.ts
    SIM_TS=$WORK/seamless.ts
    ;;
  odd)
    rows+=("back_512s_all|--pts-jump all@3=-46080000|video:jump:-512 audio:jump:-512 audio:jump:-512")
    rows+=("outlier_1h_back_all|--pts-outlier all@3=-324000000|video:outlier:-3600 audio:outlier:-3600 audio:outlier:-3600")
    rows+=("two_jumps_video|--pts-jump 1ff@2=900000 --pts-jump 1ff@5=-1800000|video:jump:10 video:jump:-20")
    ;;
  *) fail "unknown group $group" ;;
esac

# The messages of rec.err but the summary line at the end.
messages() { grep -v '^recorded ' rec.err || true; }

# The warnings as "stream:event:seconds", one per line, sorted; any other line as is.
warnings_seen() {
  messages | sed -E 's/^(video|audio) pts (jump|outlier) = +(-?[0-9]+\.[0-9]) s, (followed|ignored)$/\1:\2:\3/' | sort
}

# expect_warnings "video:jump:10 ...": exactly these warnings; a video outlier's measure may be off
# by the picture reordering (a few frames) as it need not fall on a sequence header.
expect_warnings() {
  local want got
  want=$(printf "%s\n" $1 | sort)
  got=$(warnings_seen)
  paste -d' ' <(echo "$want") <(echo "$got") | awk -F'[: ]' -v exact="$([ "$group" = gop ] && echo 1 || echo 0)" '
    NF != 6 || $1 != $4 || $2 != $5 { bad = 1 }
    { d = $3 - $6; if (d < 0) d = -d; if (d > (exact ? 0 : $2 == "outlier" ? 0.2 : 0.05)) bad = 1 }
    END { exit bad }' && [ "$(echo "$want" | wc -l)" = "$(messages | wc -l)" ] ||
    fail "$name: warnings differ; got:
$(messages)
want: $1"
  pass "$name: one warning per stream"
}

# course_error FILE STREAM ENTRY FRAME: how far (ms) the stream's last time stamp lies from its
# first plus one frame per frame in between: 0 when it kept its course throughout.
course_error() {
  ffprobe -v error -select_streams "$2" -show_entries "$3=pts_time" -of csv=p=0 "$1" | tr -d , | grep -v 'N/A\|^$' |
    sort -g | awk -v f="$4" 'NR == 1 { a = $1 } { b = $1; n++ } END { printf "%.3f", (b - a - (n - 1) * f) * 1000 }'
}

# pts_range CHECK-OUTPUT SID FIELD: first (1) or last (2) PTS of a stream in ps_check's summary.
pts_range() { sed -n "s/^  stream $2: .* pts \([0-9.]*\) \.\. \([0-9.]*\) s.*/\\$3/p" "$1"; }

for row in "${rows[@]}"; do
  IFS='|' read -r name faults expected <<< "$row"
  mkdir "$name" && cd "$name"
  # At four times real time, 3 s of content come 0.75 s after the start; 2.5 s record about 10 s.
  # shellcheck disable=SC2086
  start_sim sim --speed 4 --loop $faults
  record 2.5 -host 127.0.0.1 -port "$SIM_PORT" -nos -q -p 1ff 200 201
  stop_sims
  expect_status 0
  expect_warnings "$expected"
  "$PS_CHECK" --expect-streams 3 vts_01_1.vob > check.txt || fail "$name: $(cat check.txt)"
  # The streams stay together: they begin and end within a second of each other, and the time
  # line runs about as long as the content recorded (no hour, no step back).
  for field in 1 2; do
    values=$(for sid in e0 c0 bd; do pts_range check.txt $sid $field; done)
    spread=$(echo "$values" | awk 'NR == 1 { lo = hi = $1 } { if ($1 < lo) lo = $1; if ($1 > hi) hi = $1 } END { print hi - lo }')
    awk -v s="$spread" 'BEGIN { exit !(s < 1.0) }' || fail "$name: streams apart by $spread s: $(grep stream check.txt)"
  done
  end=$(pts_range check.txt e0 2)
  awk -v e="$end" 'BEGIN { exit !(e > 4 && e < 60) }' || fail "$name: video ends at $end s"
  pass "$name: streams together, ${end} s of video: $(tail -n 1 check.txt)"
  decodes_clean vts_01_1.vob
  if [ "$group" = gop ]; then
    errors=""
    # Video frames of 40 ms; audio frames of 24 ms (MPEG audio) or 32 ms (AC-3), in whichever order
    # the streams come.
    courses=("v:0 frame 0.040")
    for index in 0 1; do
      codec=$(ffprobe -v error -select_streams "a:$index" -show_entries stream=codec_name -of csv=p=0 vts_01_1.vob)
      courses+=("a:$index packet $([ "$codec" = ac3 ] && echo 0.032 || echo 0.024)")
    done
    for s in "${courses[@]}"; do
      read -r stream entry frame <<< "$s"
      error=$(course_error vts_01_1.vob "$stream" "$entry" "$frame")
      awk -v e="$error" 'BEGIN { exit !(e >= -1 && e <= 1) }' || errors+=" $stream off its course by $error ms"
    done
    [ -z "$errors" ] || fail "$name:$errors"
    pass "$name: video, AC-3 and MPEG audio each on course within 1 ms: in sync after the jump"
    ffmpeg -nostdin -v error -i vts_01_1.vob -map 0 -c copy -y all.mkv > remux.log 2>&1 || fail "$name: remux: $(cat remux.log)"
    [ ! -s remux.log ] || fail "$name: ffmpeg -c copy to Matroska reports: $(head -3 remux.log)"
    pass "$name: ffmpeg -c copy to Matroska without a line"
  fi
  cd ..
done
finish
