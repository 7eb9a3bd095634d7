#!/usr/bin/env bash
# The DVD project file that a -dvd recording writes beside its files, authored by dvdauthor and read
# back by lsdvd: a plain recording with chapters every minute and two languages, a split series (a
# chapter at each file), a -retry gap (a second title), changes between 16:9 and 4:3 (a titleset
# each) and a recording that is killed (a project for every file on disk).
source "$(dirname "$0")/lib.sh"
: "${MAKE_SAMPLE:?}"
export VIDEO_FORMAT=PAL

# record_until BYTES [quorix options...]: a -dvd recording of the looped sample, ended by SIGINT
# once its files hold BYTES (the content, not the time, decides what the test sees).
record_until() {
  local bytes=$1
  shift
  start_recording -host 127.0.0.1 -port "$SIM_PORT" -nos "$@"
  for _ in $(seq 600); do
    [ "$(stat -c %s ./*.vob 2>/dev/null | awk '{ s += $1 } END { print s + 0 }')" -ge "$bytes" ] && break
    recording_running || break
    sleep 0.1
  done
  stop_recording
  expect_status 0
}

# author: dvdauthor makes the disc from the recording's project; lsdvd's listing goes to lsdvd.txt.
author() {
  [ -s vts_01_dvd.xml ] || fail "no project file: $(ls)"
  rm -rf dvd
  dvdauthor -o dvd -x vts_01_dvd.xml > dvdauthor.log 2>&1 ||
    fail "dvdauthor failed: $(grep -v STAT dvdauthor.log | tail -20) $(cat vts_01_dvd.xml)"
  lsdvd -a -c -v dvd 2> /dev/null | grep -E '^(Title|	)' > lsdvd.txt || fail "lsdvd read nothing: $(ls -R dvd)"
}

# title_field TITLE FIELD: a field of lsdvd's line of that title ("Chapters", "Audio streams").
title_field() { sed -nE "s/^Title: $(printf %02d "$1"), .*$2: 0*([0-9]+).*/\\1/p" lsdvd.txt; }

expect_titles() {
  local titles
  titles=$(grep -c '^Title:' lsdvd.txt)
  [ "$titles" -eq "$1" ] || fail "lsdvd lists $titles titles, expected $1: $(cat lsdvd.txt)"
  pass "$2: $1 titles"
}

expect_chapters() {
  local chapters
  chapters=$(title_field "$1" Chapters)
  [ "$chapters" = "$2" ] || fail "title $1 has $chapters chapters, expected $2: $(cat lsdvd.txt) $(cat vts_01_dvd.xml)"
  pass "$3: title $1 has $2 chapters"
}

# expect_audio PATTERN...: lsdvd's audio lines of the first title, in order.
expect_audio() {
  local i=0 pattern
  for pattern in "$@"; do
    i=$((i + 1))
    grep -Eq "^	Audio: $i, Language: $pattern" lsdvd.txt || fail "audio $i is not '$pattern': $(grep Audio: lsdvd.txt)"
  done
  pass "audio streams: $*"
}

# The chapters the project gives, over all its files.
project_chapters() { grep -o 'chapters="[^"]*"' vts_01_dvd.xml | awk -F, '{ n += NF } END { print n }'; }

start_sim sim --speed 50 --loop

# Plain: about 150 s of content in one file, chapters every minute: at 0, 1 and 2 minutes.
mkdir plain && cd plain
record_until 70000000 -dvd -chapters 1 -status status.json -p 1ff 200:deu 201:eng
grep -q '; 0xc0 PID 0x200 (deu) [0-9]* bytes received; 0xbd PID 0x201 (eng) [0-9]* bytes received$' rec.err ||
  fail "the summary does not name the languages: $(tail -1 rec.err)"
[ "$(jq -c '[.streams[].language]' status.json)" = '[null,"deu","eng"]' ] ||
  fail "the status file's languages: $(cat status.json)"
pass "the summary and the status file name the languages"
author
expect_titles 1 "plain"
chapters=$(project_chapters)
[ "$chapters" -ge 3 ] || fail "only $chapters chapters in $(cat vts_01_dvd.xml)"
expect_chapters 1 "$chapters" "plain, every minute"
expect_audio "de - .*Format: mpeg1" "en - .*Format: ac3"
cd ..

# Split: -s 5 gives files of 5 MiB less the margin; -chapters 0 leaves one chapter per file. The
# B and T forms of a language are one language on the disc.
mkdir split && cd split
record_until 12000000 -dvd -s 5 -chapters 0 -p 1ff 201:fre 200:ger 200:fra
files=$(ls ./*.vob | wc -l)
[ "$files" -ge 3 ] || fail "only $files files"
author
expect_titles 1 "split"
expect_chapters 1 "$files" "split into $files files, one chapter each"
expect_audio "fr - .*Format: ac3" "de - .*Format: mpeg1" "fr - .*Format: mpeg1"
cd ..

# Killed: the project written as each file began names every file on disk, and dvdauthor takes it.
mkdir killed && cd killed
start_recording -host 127.0.0.1 -port "$SIM_PORT" -nos -q -dvd -s 5 -p 1ff 200
for _ in $(seq 300); do [ -s vts_01_3.vob ] && break; recording_running || break; sleep 0.1; done
signal_recording KILL
wait_recording
for file in vts_01_*.vob; do
  [ -s "$file" ] || continue  # opened, and killed before its first pack
  grep -q "<vob file=\"$file\"" vts_01_dvd.xml || fail "$file is not in the project: $(cat vts_01_dvd.xml)"
done
author
pass "a killed recording leaves a project of its files"
cd ..
stop_sims

# Gap: the receiver goes away once and comes back; the files after the gap are a second title.
mkdir gap && cd gap
start_sim gap --speed 4 --loop --down-after-seconds 2 --down-for-seconds 1
start_recording -host 127.0.0.1 -port "$SIM_PORT" -nos -retry 1 -dvd -p 1ff 200:eng
for _ in $(seq 300); do
  grep -q "recording again" rec.err && [ "$(stat -c %s vts_01_2.vob 2>/dev/null || echo 0)" -gt 2000000 ] && break
  recording_running || break
  sleep 0.1
done
stop_recording
expect_status 0
grep -q "recording again" rec.err || fail "no gap: $(cat rec.err)"
author
expect_titles 2 "a gap"
expect_chapters 2 1 "after the gap"
expect_audio "en - .*Format: mpeg1"
stop_sims
cd ..

# Formats: 4 s at 16:9, then 4 s at 4:3, looped; each change begins a file and a titleset, which
# lsdvd reports with its own aspect ratio.
mkdir formats && cd formats
bash "$(dirname "$MAKE_SAMPLE")/make_aspect_change.sh" change.ts
SIM_TS=change.ts start_sim change --speed 4 --loop
start_recording -host 127.0.0.1 -port "$SIM_PORT" -nos -dvd -p 1ff 200:deu
for _ in $(seq 300); do [ -s vts_01_3.vob ] && break; recording_running || break; sleep 0.1; done
stop_recording
stop_sims
expect_status 0
files=$(ls vts_01_*.vob | wc -l)
author
expect_titles "$files" "$files files of alternating formats"
for i in $(seq "$files"); do
  aspect=16/9
  [ $((i % 2)) -eq 0 ] && aspect=4/3
  grep -Eq "^	VTS: $(printf %02d "$i"), .*Aspect ratio: $aspect, Width: 720, Height: 576" lsdvd.txt ||
    fail "titleset $i is not $aspect: $(cat lsdvd.txt)"
done
grep -q "attempt to update aspect ratio" dvdauthor.log && fail "dvdauthor mixed the formats: $(grep aspect dvdauthor.log)"
pass "each format in a titleset of its own"
expect_audio "de - .*Format: mpeg1"
cd ..
finish
