#!/usr/bin/env bash
# "-dvd" recordings as DVD authoring takes them: a navigation pack opens every group of pictures and
# every file, so dvdauthor builds one VOBU per group, from any number of audio streams up to 8 (two
# or more AC-3 among them) and from split files (each on its own, and all of them as one title),
# without a complaint about audio time stamps; lsdvd and ffprobe read the authored folder, whose
# audio table names the streams that its VOBs hold, in PID order (the n-th audio PID is AC-3
# sub-stream 0x80 + n or MPEG audio stream 0xC0 + n). Nine audio PIDs with -dvd are refused
# before anything is connected.
source "$(dirname "$0")/dvd_checks.sh"
source "$(dirname "$0")/lib.sh"
command -v lsdvd > /dev/null || fail "lsdvd is missing (tools/setup.sh installs it)"
export VIDEO_FORMAT=PAL

# The bundled sample: its audio ends within the video's span, so the looping simulator's audio runs
# on without overlap where the file repeats (an overlap dvdauthor would rightly report).

# name | audio PIDs (0x200 MPEG audio, 0x201 AC-3) | -s megabytes (0: no split)
cases=(
  "a1|200|0"
  "a2|200 201|5"
  "a3|201 200 201|0"
  "a8|200 201 200 201 200 200 200 200|5"
)

# dvd_audio_names PIDS...: what the audio table of a title should say, "FORMAT ID" per stream in
# PID order, where 0x200 is MPEG audio and 0x201 AC-3.
dvd_audio_names() {
  local n=0 pid
  for pid in "$@"; do
    if [ "$pid" = 201 ]; then echo "ac3 0x8$n"; else echo "mpeg1 0xc$n"; fi
    n=$((n + 1))
  done
}

# The audio streams a VOB holds, as "FORMAT ID" in lsdvd's terms, sorted.
vob_audio_names() {
  ffprobe -v error -analyzeduration 20M -probesize 50M -select_streams a -show_entries stream=codec_name,id \
    -of csv=p=0 "$1" | sed 's/,$//; s/^ac3,/ac3 /; s/^mp2,0x1c/mpeg1 0xc/' | sort
}

start_sim sim --speed 4 --loop
for c in "${cases[@]}"; do
  IFS='|' read -r name audio split <<< "$c"
  mkdir "$name"
  (cd "$name" && exec "$QUORIX" -host 127.0.0.1 -port "$SIM_PORT" -nos -q -dvd -s "$split" -p 1ff $audio 2> rec.err) &
  echo $! > "$name/pid"
done
sleep 4
for c in "${cases[@]}"; do signal_child INT "$(cat "${c%%|*}/pid")"; done

for c in "${cases[@]}"; do
  IFS='|' read -r name audio split <<< "$c"
  status=0
  wait "$(cat "$name/pid")" || status=$?
  cd "$name"
  [ $status -eq 0 ] || fail "$name: quorix ended with status $status: $(tail -c 500 rec.err)"
  audio_count=$(wc -w <<< "$audio")
  files=($(series vts_01_*.vob))
  if [ "$split" -eq 0 ]; then
    [ ${#files[@]} -eq 1 ] || fail "$name: expected one file, got ${files[*]}"
  else
    [ ${#files[@]} -ge 2 ] || fail "$name: expected several files with -s $split, got ${files[*]}"
  fi

  "$PS_CHECK" --quiet --dvd --expect-streams $((audio_count + 1)) "${files[@]}" > check.txt ||
    fail "$name: ps_check --dvd: $(cat check.txt)"
  navigation=$(sed -n 's/.* \([0-9]*\) navigation packs.*/\1/p' check.txt)
  gops=$(gop_count "${files[@]}")
  [ "$navigation" = "$gops" ] || fail "$name: $navigation navigation packs for $gops groups of pictures"
  pass "$name: ps_check --dvd accepts ${#files[@]} file(s), one navigation pack for each of $gops groups"

  author dvd "${files[@]}"
  vobus=$(vobu_count dvd/VIDEO_TS/VTS_01_*.VOB)
  within_one "$vobus" "$gops" || fail "$name: dvdauthor built $vobus VOBUs for $gops groups of pictures"
  pass "$name: dvdauthor takes all files as one title: $vobus VOBUs for $gops groups, audio time stamps in order"

  if [ ${#files[@]} -gt 1 ]; then
    for f in "${files[@]}"; do
      author "alone_$f" "$f"
      vobus=$(vobu_count "alone_$f"/VIDEO_TS/VTS_01_*.VOB)
      gops=$(gop_count "$f")
      within_one "$vobus" "$gops" || fail "$name: $f alone: $vobus VOBUs for $gops groups of pictures"
    done
    pass "$name: dvdauthor takes each of the ${#files[@]} files on its own"
  fi

  dvdauthor -o dvd -T > toc.log 2>&1 || fail "$name: dvdauthor -T: $(tail -5 toc.log)"
  lsdvd dvd > lsdvd.txt 2> lsdvd.err || fail "$name: lsdvd: $(cat lsdvd.err)"
  grep -q "^Title: 01, Length: .*Audio streams: 0$audio_count" lsdvd.txt ||
    fail "$name: lsdvd does not show one title with $audio_count audio streams: $(cat lsdvd.txt)"
  ffprobe -v error -analyzeduration 20M -probesize 50M -show_entries stream=codec_type -of csv=p=0 \
    dvd/VIDEO_TS/VTS_01_1.VOB > probe.txt || fail "$name: ffprobe of the authored title failed"
  [ "$(grep -c audio probe.txt)" -eq "$audio_count" ] && [ "$(grep -c video probe.txt)" -eq 1 ] ||
    fail "$name: ffprobe sees in the authored title: $(tr '\n' ' ' < probe.txt)"
  pass "$name: lsdvd and ffprobe read the authored title with $audio_count audio stream(s)"
  table=$(lsdvd -a dvd 2> /dev/null | sed -n 's/^[[:space:]]*Audio: [0-9]*,.* Format: \([a-z0-9]*\),.* Stream id: \(0x[0-9a-f]*\).*/\1 \2/p')
  expected=$(dvd_audio_names $audio)
  [ "$table" = "$expected" ] || fail "$name: lsdvd's audio table: $(echo $table), expected $(echo $expected)"
  held=$(vob_audio_names dvd/VIDEO_TS/VTS_01_1.VOB)
  [ "$held" = "$(sort <<< "$expected")" ] || fail "$name: the authored VOB holds $(echo $held), its audio table names $(echo $table)"
  pass "$name: the audio table names the streams the VOB holds, in PID order: $(echo $table)"
  cd ..
done

# Nine audio PIDs with -dvd: the command-line error, and nothing created or connected.
mkdir nine && cd nine
status=0
"$QUORIX" -host 127.0.0.1 -port "$SIM_PORT" -nos -dvd -p 1ff 200 201 200 201 200 201 200 201 200 2> rec.err || status=$?
[ $status -eq 255 ] || fail "nine audio PIDs with -dvd: status $status"
[ "$(cat rec.err)" = "-dvd allows at most 8 audio pids, 9 given
run 'quorix -h' for usage information" ] || fail "nine audio PIDs with -dvd: $(cat rec.err)"
[ -z "$(ls)" ] || [ "$(ls)" = rec.err ] || fail "files were created: $(ls)"
pass "nine audio PIDs with -dvd refused"
cd ..
finish
