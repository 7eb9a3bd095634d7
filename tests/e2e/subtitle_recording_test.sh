#!/usr/bin/env bash
# DVB subtitles recorded as DVD sub-pictures, in the ordinary program stream and with -dvd (one
# case per run, given as the argument): the simulated receiver serves the subtitle sample looped,
# quorix records video, both audio streams and the DVB subtitle PID for longer than the subtitle
# stream's silences (status 0 after SIGINT). ps_check's decoder model accepts the file; ffmpeg
# renders the recording's sub-picture stream (with the palette written beside it) and the
# source's DVB subtitles over grey, the recording's moved onto the source's clock by the
# difference of their first video time stamps; every cue of the source's first pass must be
# there, begin and end within one frame, and overlap the source's drawn pixels by 90 %. mpv finds
# the subtitle track; with -dvd dvdauthor authors the project file (the sub-picture stream with its
# language and the palette) and lsdvd lists the stream.
source "$(dirname "$0")/lib.sh"
: "${SUBTITLE_SAMPLE:?}" "${SUBTITLE_COMPARE:?}"
mode=${1:?usage: subtitle_recording_test.sh ps|dvd|pes}

# -pes writes the teletext and DVB subtitle packets as received: each series must be what the
# simulator serves for its PID (fetched directly, the sample once at full speed), as far as the
# recording of the looped sample reaches; -raw refuses a subtitle PID with its message.
if [ "$mode" = pes ]; then
  SIM_TS=$SUBTITLE_SAMPLE start_sim once --speed 0
  for pid in 203 204; do
    exec 3<> "/dev/tcp/127.0.0.1/$SIM_PORT"
    printf 'GET /%s HTTP/1.0\r\n\r\n' "$pid" >&3
    timeout 20 cat <&3 > "served_$pid.pes" || fail "PID 0x$pid was not served to its end"
    exec 3<&-
  done
  SIM_TS=$SUBTITLE_SAMPLE start_sim sim --loop
  record 10 -host 127.0.0.1 -port "$SIM_PORT" -nos -pes -p 1ff 203 204
  expect_status 0
  for place in 1:203 2:204; do
    file=vts_01_s${place%%:*}_p0.vob served=served_${place##*:}.pes
    [ -s "$file" ] || fail "no -pes series for PID 0x${place##*:}"
    size=$(stat -c %s "$served")
    [ "$(stat -c %s "$file")" -ge "$size" ] || fail "$file is shorter than one pass of the sample"
    cmp -n "$size" "$file" "$served" || fail "$file differs from what PID 0x${place##*:} served"
    pass "$file: the $size bytes PID 0x${place##*:} served, byte for byte"
  done
  "$QUORIX" -host 127.0.0.1 -port "$SIM_PORT" -nos -raw -p 200 204 2> raw.err && fail "-raw recorded DVB subtitles"
  [ "$(tail -1 raw.err)" = "DVB subtitles: -raw writes audio only, record it with -pes or in the program stream" ] ||
    fail "-raw: $(cat raw.err)"
  pass "-raw refuses the DVB subtitle PID"
  finish
  exit 0
fi

width=720
height=576
grey=128
seconds=9.12  # the source's first pass: its first picture at 1.44 s, 7.68 s long
options=()
check=(--model)
if [ "$mode" = dvd ]; then
  options=(-dvd)
  check=(--dvd --model)
fi

SIM_TS=$SUBTITLE_SAMPLE start_sim sim --loop
start_recording -host 127.0.0.1 -port "$SIM_PORT" -nos "${options[@]}" -p 1ff 200 201 204:deu
sleep 13
recording_running || fail "quorix ended during the subtitle stream's silences: $(tail -3 rec.err)"
stop_recording
expect_status 0
file=vts_01_1.vob
[ -s "$file" ] || fail "no recording"

"$PS_CHECK" "${check[@]}" "$file" > check.txt || fail "ps_check rejects the recording: $(tail -5 check.txt)"
grep -q '^model sub-stream 20: [1-9][0-9]* units, 0 late' check.txt || fail "no timely sub-picture units: $(grep sub-stream check.txt)"
pass "ps_check ${check[*]}: $(grep '^model sub-stream 20' check.txt)"

[ "$(wc -l < vts_01_palette.rgb)" -eq 16 ] && ! grep -qv '^[0-9a-f]\{6\}$' vts_01_palette.rgb ||
  fail "vts_01_palette.rgb is not 16 lines of RRGGBB"
pass "palette of 16 entries beside the series"

start_of() { ffprobe -v error -select_streams v:0 -show_entries stream=start_time -of default=nw=1:nk=1 "$1"; }
offset=$(awk -v s="$(start_of "$SUBTITLE_SAMPLE")" -v r="$(start_of "$file")" 'BEGIN { printf "%.6f", s - r }')

render_subtitles "$SUBTITLE_SAMPLE" i:0x204 source.gray
render_subtitles "$file" s:0 recording.gray -palette "$(paste -sd, vts_01_palette.rgb)" -itsoffset "$offset"
"$SUBTITLE_COMPARE" source.gray recording.gray "$width" "$height" "$grey" 0.9 > comparison.txt ||
  fail "the recording's sub-pictures differ from the source: $(cat comparison.txt)"
cat comparison.txt
pass "every cue of the source's first pass within one frame and at least 90 % overlap"

mpv --no-config --vo=null --ao=null --frames=1 "$file" > mpv.txt 2>&1 || fail "mpv could not play the recording: $(tail -3 mpv.txt)"
grep -q 'Subs .*dvd_subtitle' mpv.txt || fail "mpv finds no sub-picture track: $(cat mpv.txt)"
pass "mpv: $(grep 'Subs' mpv.txt | head -1 | sed 's/^ *//')"

if [ "$mode" = dvd ]; then
  grep -q '<subpicture lang="de"/>' vts_01_dvd.xml && grep -q 'palette="vts_01_palette.rgb"' vts_01_dvd.xml ||
    fail "the DVD project file lacks the sub-picture stream or its palette: $(cat vts_01_dvd.xml)"
  dvdauthor -o disc -x vts_01_dvd.xml > dvdauthor.log 2>&1 || fail "dvdauthor failed: $(tail -5 dvdauthor.log)"
  lsdvd -s disc > lsdvd.txt 2>&1 || fail "lsdvd cannot read the disc: $(cat lsdvd.txt)"
  grep -q 'Subtitle: 01, Language: de .*Stream id: 0x20' lsdvd.txt || fail "lsdvd lists no German sub-picture stream: $(cat lsdvd.txt)"
  pass "dvdauthor authors the project; lsdvd -s: $(grep 'Subtitle:' lsdvd.txt | sed 's/^[[:space:]]*//')"
fi
finish
