#!/usr/bin/env bash
# The DVD project file of a -dvd series, authored by dvdauthor and read back by lsdvd: a plain
# recording with chapters every minute, a split series (a chapter at each file), a -retry gap (a
# second title) and two video formats (a titleset each), with the audio formats and languages
# that the project names. The project is written by the project file module through
# dvd_project_driver, from the files, the file and gap lines of quorix and the groups of pictures
# that ffprobe finds in each file.
source "$(dirname "$0")/lib.sh"
: "${DVD_PROJECT:?}"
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

# gop_starts FILE: the start of each group of pictures in seconds from the file's first, joined
# by commas (ffprobe flags the packet of each I-picture, which opens a group in these files).
gop_starts() {
  ffprobe -v error -select_streams v -show_entries packet=pts_time,flags -of csv=p=0 "$1" |
    awk -F, '$2 ~ /K/ { if (first == "") first = $1; printf "%s%.3f", n++ ? "," : "", $1 - first }'
}

# titles_from_log LOG: the driver's --title and --file words for the files quorix announced, a
# new title after each gap.
titles_from_log() {
  local line file
  echo --title
  while IFS= read -r line; do
    case "$line" in
      *"recording again at"*) echo --title ;;
      "writing "*)
        file=${line#writing }
        printf -- '--file\n%s\n%s\n' "$file" "$(gop_starts "$file")" ;;
    esac
  done < "$1"
}

# author PROJECT: dvdauthor makes the disc from the project; lsdvd's listing goes to lsdvd.txt.
author() {
  rm -rf dvd
  dvdauthor -o dvd -x "$1" > dvdauthor.log 2>&1 || fail "dvdauthor -x $1 failed: $(grep -v STAT dvdauthor.log | tail -20)"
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
  [ "$chapters" = "$2" ] || fail "title $1 has $chapters chapters, expected $2: $(cat lsdvd.txt)"
  pass "$3: title $1 has $2 chapters"
}

# expect_audio "LINE PATTERN"...: lsdvd's audio lines of the first title, in order.
expect_audio() {
  local i=0 pattern
  for pattern in "$@"; do
    i=$((i + 1))
    grep -Eq "^	Audio: $i, Language: $pattern" lsdvd.txt || fail "audio $i is not '$pattern': $(grep Audio: lsdvd.txt)"
  done
  pass "audio streams: $*"
}

start_sim sim --speed 50 --loop

# Plain: about 150 s of content in one file, chapters every minute: at 0, 1, 2 minutes at least.
mkdir plain && cd plain
record_until 70000000 -dvd -status status.json -p 1ff 200:deu 201:eng
grep -q '; 0xc0 PID 0x200 (deu) [0-9]* bytes received; 0xbd PID 0x201 (eng) [0-9]* bytes received$' rec.err ||
  fail "the summary does not name the languages: $(tail -1 rec.err)"
[ "$(jq -c '[.streams[].language]' status.json)" = '[null,"deu","eng"]' ] ||
  fail "the status file's languages: $(cat status.json)"
pass "the summary and the status file name the languages"
"$DVD_PROJECT" plain.xml --chapters 1 --titleset 720x576 16:9 pal --audio mp2 deu --audio ac3 eng \
  $(titles_from_log rec.err) || fail "the driver failed"
author plain.xml
expect_titles 1 "plain"
chapters=$(grep -o 'chapters="[^"]*"' plain.xml | tr -cd , | wc -c)
chapters=$((chapters + 1))
[ "$chapters" -ge 3 ] || fail "only $chapters chapters in $(cat plain.xml)"
expect_chapters 1 "$chapters" "plain, every minute"
expect_audio "de - .*Format: mpeg1" "en - .*Format: ac3"
cd ..

# Split: -s 5 gives files of 5 MiB less the margin; chapters 0 leaves one chapter per file.
mkdir split && cd split
record_until 12000000 -dvd -s 5 -p 1ff 201 200
files=$(ls ./*.vob | wc -l)
[ "$files" -ge 3 ] || fail "only $files files"
"$DVD_PROJECT" split.xml --chapters 0 --titleset 720x576 16:9 pal --audio ac3 fra --audio mp2 ger \
  $(titles_from_log rec.err) || fail "the driver failed"
author split.xml
expect_titles 1 "split"
expect_chapters 1 "$files" "split into $files files, one chapter each"
expect_audio "fr - .*Format: ac3" "de - .*Format: mpeg1"
cd ..
stop_sims

# Gap: the receiver goes away once and comes back; the files after the gap are a second title.
mkdir gap && cd gap
start_sim sim --speed 4 --loop --down-after-seconds 2 --down-for-seconds 1
start_recording -host 127.0.0.1 -port "$SIM_PORT" -nos -retry 1 -dvd -p 1ff 200
for _ in $(seq 300); do
  grep -q "recording again" rec.err && [ "$(stat -c %s vts_01_2.vob 2>/dev/null || echo 0)" -gt 2000000 ] && break
  recording_running || break
  sleep 0.1
done
stop_recording
expect_status 0
grep -q "recording again" rec.err || fail "no gap: $(cat rec.err)"
"$DVD_PROJECT" gap.xml --titleset 720x576 16:9 pal --audio mp2 eng $(titles_from_log rec.err) || fail "the driver failed"
author gap.xml
expect_titles 2 "a gap"
expect_chapters 2 1 "after the gap"
expect_audio "en - .*Format: mpeg1"
stop_sims
cd ..

# Two formats: a 16:9 recording at 720x576 and a 4:3 one at 704x576, a titleset each: lsdvd
# reports each titleset with its own aspect ratio, and dvdauthor each with its picture size (lsdvd
# prints 704 as 352, while the titleset's attributes hold 704).
mkdir formats && cd formats
SAMPLE_DURATION=4 SAMPLE_SIZE=704x576 SAMPLE_ASPECT=4:3 bash "$MAKE_SAMPLE" narrow.ts
start_sim wide --speed 4 --loop
record_until 3000000 -dvd -o wide_ -p 1ff 200
stop_sims
mv rec.err wide.err
SIM_TS=narrow.ts start_sim narrow --speed 4 --loop
record_until 6000000 -dvd -o narrow_ -p 1ff 200
stop_sims
"$DVD_PROJECT" formats.xml --titleset 720x576 16:9 pal --audio mp2 deu $(titles_from_log wide.err) \
  --titleset 704x576 4:3 pal --audio mp2 deu $(titles_from_log rec.err) || fail "the driver failed"
author formats.xml
expect_titles 2 "two formats"
grep -Eq '^	VTS: 01, .*Aspect ratio: 16/9, Width: 720, Height: 576' lsdvd.txt || fail "first titleset: $(cat lsdvd.txt)"
grep -Eq '^	VTS: 02, .*Aspect ratio: 4/3, .*Height: 576' lsdvd.txt || fail "second titleset: $(cat lsdvd.txt)"
[ "$(grep -o 'INFO: Resolution: [0-9x]*' dvdauthor.log | tr '\n' ' ')" = "INFO: Resolution: 720x576 INFO: Resolution: 704x576 " ] ||
  fail "dvdauthor's picture sizes: $(grep Resolution dvdauthor.log)"
pass "each format in a titleset of its own"
grep -q "attempt to update aspect ratio" dvdauthor.log && fail "dvdauthor mixed the formats: $(grep aspect dvdauthor.log)"
cd ..
finish
