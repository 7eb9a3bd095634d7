#!/usr/bin/env bash
# Jumps in the received time stamps, one table row per stream kind and size: a jump that persists
# is followed with one warning per stream, an outlier is ignored with one, and the recording goes
# on with its streams together in files that the checker and ffmpeg take.
# Usage: pts_jumps_test.sh GROUP, GROUP one of video, mp2, ac3, all, odd.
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
  paste -d' ' <(echo "$want") <(echo "$got") | awk -F'[: ]' '
    NF != 6 || $1 != $4 || $2 != $5 { bad = 1 }
    { d = $3 - $6; if (d < 0) d = -d; if (d > ($2 == "outlier" ? 0.2 : 0.05)) bad = 1 }
    END { exit bad }' && [ "$(echo "$want" | wc -l)" = "$(messages | wc -l)" ] ||
    fail "$name: warnings differ; got:
$(messages)
want: $1"
  pass "$name: one warning per stream"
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
  cd ..
done
finish
