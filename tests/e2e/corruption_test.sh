#!/usr/bin/env bash
# One received byte in 1000 changed at random (time stamps, start codes, lengths, payload alike):
# the recording goes on until it is stopped and ends with status 0, with no time-out and no fatal
# message, and its file has whole packs and packets that the checker takes.
source "$(dirname "$0")/lib.sh"

# Lines that quorix prints while it goes on over damaged input; anything else is a failure. Damaged
# time stamps or lengths can ask more of the mux rate than it has, so the late-unit warning is one.
going_on='^((video|audio) pts (jump|outlier) = +-?[0-9]+\.[0-9] s, (followed|ignored) \(PID 0x[0-9a-f]+\)|(video|audio) pts gap = +[0-9]+\.[0-9]( s)?|m_fill_audio: .*|m_fill_video: .*found.*|pes_pts: Tried to get PTS, but none available|WARNING: the streams need more than the mux rate of [0-9]+ bytes/s: some units reach the decoder late|recorded .*)$'
timeouts='timeout|not avaiable|not found'

for seed in 1 2 3; do
  mkdir "seed_$seed" && cd "seed_$seed"
  start_sim sim --speed 8 --loop --corrupt-one-in 1000 --corrupt-seed "$seed"
  record 4 -host 127.0.0.1 -port "$SIM_PORT" -nos -q -p 1ff 200 201
  stop_sims
  expect_status 0
  if grep -Ei "$timeouts" rec.err; then fail "seed $seed: $(grep -Ei "$timeouts" rec.err | head -3)"; fi
  if grep -Evq "$going_on" rec.err; then fail "seed $seed: unexpected message: $(grep -Ev "$going_on" rec.err | head -3)"; fi
  pass "seed $seed: recorded on through $(wc -l < rec.err) warnings"
  # The packs, packets, headers and SCRs are whole. Rules about what the payload holds (audio frame
  # headers where frames end, the AC-3 sub-stream header's frame count, PTS at frame starts, rising
  # interpolated audio PTS, sequence headers) cannot all hold over damaged payload bytes.
  "$PS_CHECK" --expect-streams 3 vts_01_1.vob > check.txt || true
  content='audio frame header missing|AC-3 sub-stream header disagrees|audio PTS|PTS of (stream c0|sub-stream 80) does not rise|no frame begins|first frame at byte|sequence header|data_alignment'
  if grep -E '^vts_01_1.vob: pack [0-9]+:' check.txt | grep -Ev "$content"; then
    fail "seed $seed: $(grep -E '^vts_01_1.vob: pack [0-9]+:' check.txt | grep -Ev "$content" | head -3)"
  fi
  end=$(sed -n 's/.*scr 0\.000 \.\. \([0-9.]*\) s$/\1/p' check.txt)
  awk -v e="$end" 'BEGIN { exit !(e > 8 && e < 120) }' || fail "seed $seed: the time line ends at $end s"
  pass "seed $seed: $(tail -n 1 check.txt)"
  cd ..
done
finish
