#!/bin/sh
# Makes the subtitle sample that quorix-sim serves in the subtitle tests: the streams of sample.ts
# (copied, not re-encoded) with DVB subtitles on PID 0x204 (language deu) and, when a teletext
# generator is given, its teletext PID 0x203. Offline and deterministic: the cues come from an SRT
# written here, spumux renders them with the DejaVu font into DVD sub-pictures and ffmpeg's dvbsub
# encoder turns those into DVB subtitles.
#
# Usage: make_subtitle_sample.sh [OUTPUT]     (default: subtitles.ts beside this script)
# Environment:
#   SAMPLE            the source transport stream (default: sample.ts beside this script)
#   TELETEXT_SAMPLE   a program that writes a transport stream with teletext on PID 0x203 when run
#                     as "TELETEXT_SAMPLE --out FILE.ts"; without it the sample has no teletext
set -eu

here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/subtitles.ts}
sample=${SAMPLE:-$here/sample.ts}
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

for tool in ffmpeg ffprobe spumux; do
  command -v "$tool" >/dev/null || { echo "make_subtitle_sample.sh: $tool not found" >&2; exit 1; }
done
[ -f "$font" ] || { echo "make_subtitle_sample.sh: $font not found (fonts-dejavu-core)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/subtitle-sample.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Two cues, silent for 2 s in between (DVB subtitles are sent only while one shows); the second
# has two lines and umlauts. Times count from the sample's first picture.
cat > "$work/cues.srt" <<'SRT'
1
00:00:01,000 --> 00:00:02,500
Guten Abend

2
00:00:04,500 --> 00:00:06,000
Zwei Zeilen
über Grüße
SRT

cat > "$work/spumux.xml" <<XML
<subpictures format="PAL">
  <stream>
    <textsub filename="$work/cues.srt" characterset="UTF-8" fontsize="28.0" font="$font"
      horizontal-alignment="center" vertical-alignment="bottom" movie-width="720"
      movie-height="574" aspect="16:9"/>
  </stream>
</subpictures>
XML

quiet="-nostdin -hide_banner -loglevel error -y"
exact="-map_metadata -1 -fflags +bitexact -flags +bitexact"
# spumux places sub-pictures on the time line of a program stream; the sample's video gives it one.
# shellcheck disable=SC2086
ffmpeg $quiet -i "$sample" -map 0:v -c copy $exact -f dvd "$work/video.mpg"
spumux -m dvd "$work/spumux.xml" < "$work/video.mpg" > "$work/spu.mpg" 2> "$work/spumux.log" ||
  { cat "$work/spumux.log" >&2; exit 1; }

# The sub-pictures count from the program stream's first picture; the sample's first picture
# comes later on its own clock: the difference moves them onto the sample's time line.
first_picture() {
  ffprobe -v error -select_streams V:0 -show_entries stream=start_time -of csv=p=0 "$1" |
    awk -F, 'NF { print $1; exit }'
}
shift=$(echo "$(first_picture "$sample") $(first_picture "$work/spu.mpg")" | awk '{printf "%.6f", $1 - $2}')

teletext_input=""
teletext_map=""
teletext_id=""
if [ -n "${TELETEXT_SAMPLE:-}" ]; then
  "$TELETEXT_SAMPLE" --out "$work/teletext.ts"
  teletext_input="-i $work/teletext.ts"
  teletext_map="-map 2:i:0x203 -c:s:0 copy -metadata:s:s:0 language=deu"
  teletext_id="-streamid 3:0x203"
  subtitle_index=4
  subtitle_stream=1
else
  subtitle_index=3
  subtitle_stream=0
fi

# -copyts and no mux delay keep the sample's time stamps as they are.
# shellcheck disable=SC2086
ffmpeg $quiet -copyts -i "$sample" -itsoffset "$shift" -i "$work/spu.mpg" $teletext_input \
  -map 0:v -map 0:a $teletext_map -map 1:s \
  -c:v copy -c:a copy -c:s:$subtitle_stream dvbsub \
  -streamid 0:0x1ff -streamid 1:0x200 -streamid 2:0x201 $teletext_id \
  -streamid "$subtitle_index:0x204" -metadata:s:s:$subtitle_stream language=deu \
  -muxdelay 0 -muxpreload 0 $exact -f mpegts "$out"
