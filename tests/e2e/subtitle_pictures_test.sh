#!/usr/bin/env bash
# DVB subtitles to DVD sub-pictures, judged by ffmpeg: the simulated receiver serves the subtitle
# sample's PID 0x204, the subtitle layer turns its PES stream into sub-picture units (wrapped into
# a minimal program stream by the test driver, with the palette file beside it), and ffmpeg renders
# both the source's DVB subtitles and the units (its dvdsub decoder given that palette) over a grey
# background. Every cue must be there, begin and end within one frame of the source's, and its
# drawn pixels overlap the source's by at least 90 %.
source "$(dirname "$0")/lib.sh"
: "${SUBTITLE_SAMPLE:?}" "${SUBTITLE_TRANSCODE:?}" "${SUBTITLE_COMPARE:?}"

width=720
height=576
grey=128
seconds=12

SIM_TS=$SUBTITLE_SAMPLE start_sim sim --speed 0
exec 3<> "/dev/tcp/127.0.0.1/$SIM_PORT"
printf 'GET /204 HTTP/1.0\r\n\r\n' >&3
# Without --loop the simulator closes the connection once the file is served.
timeout 20 cat <&3 > subtitles.pes || fail "the subtitle PID was not served to its end"
exec 3<&-
[ -s subtitles.pes ] || fail "no bytes served for PID 0x204"
pass "PID 0x204 served ($(stat -c %s subtitles.pes) bytes)"

"$SUBTITLE_TRANSCODE" subtitles.pes pictures.mpg palette.rgb > units.txt 2> transcode.err ||
  fail "subtitle_transcode failed: $(cat transcode.err)"
[ ! -s transcode.err ] || fail "subtitle_transcode reported: $(cat transcode.err)"
[ "$(wc -l < palette.rgb)" -eq 16 ] && ! grep -qv '^[0-9a-f]\{6\}$' palette.rgb || fail "palette.rgb is not 16 lines of RRGGBB"
pass "$(wc -l < units.txt) sub-picture units, palette of 16 entries"

render_subtitles "$SUBTITLE_SAMPLE" i:0x204 source.gray
render_subtitles pictures.mpg s:0 pictures.gray -palette "$(paste -sd, palette.rgb)"

"$SUBTITLE_COMPARE" source.gray pictures.gray "$width" "$height" "$grey" 0.9 > comparison.txt ||
  fail "the sub-pictures differ from the source: $(cat comparison.txt)"
cat comparison.txt
pass "every cue within one frame and at least 90 % overlap"
finish
