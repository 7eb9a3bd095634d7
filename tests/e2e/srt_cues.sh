# SRT cues read and compared as the teletext tests judge them: one line per cue, times in ms.
readonly FRAME_MS=40
readonly WRAP=$((1 << 33))
readonly WRAP_MS=$(( WRAP / 90 ))

# cues FILE [SHIFT_MS]: one line per cue, "start_ms end_ms text" (rows joined by "|", trailing
# blanks of a row and a byte order mark left out), SHIFT_MS taken off the times modulo the wrap.
cues() {
  sed -e 's/\r$//' -e '1s/^\xEF\xBB\xBF//' "$1" | awk -v shift_ms="${2:-0}" -v wrap_ms="$WRAP_MS" '
    function ms(t,   p) { split(t, p, /[:,]/); return ((p[1] * 60 + p[2]) * 60 + p[3]) * 1000 + p[4] }
    function off(t) { return ((ms(t) - shift_ms) % wrap_ms + wrap_ms) % wrap_ms }
    function flush() { if (times != "") print off(start), off(end), text; times = ""; text = "" }
    / --> / { times = $0; start = $1; end = $3; next }
    /^$/ { flush(); next }
    times != "" { sub(/[ \t]+$/, ""); text = text == "" ? $0 : text "|" $0 }
    END { flush() }'
}

# same_cues OURS THEIRS WHAT: as many cues, the same texts, times within a frame.
same_cues() {
  local ours=$1 theirs=$2 what=$3
  [ -s "$ours" ] || fail "$what: no cues of ours"
  [ "$(wc -l < "$ours")" -eq "$(wc -l < "$theirs")" ] ||
    fail "$what: $(wc -l < "$ours") cues, theirs $(wc -l < "$theirs"): $(diff "$ours" "$theirs" | head -5)"
  paste -d '\n' "$ours" "$theirs" | awk -v frame="$FRAME_MS" -v what="$what" '
    NR % 2 == 1 { split($0, a, " "); text = substr($0, length(a[1]) + length(a[2]) + 3); next }
    { split($0, b, " "); their = substr($0, length(b[1]) + length(b[2]) + 3)
      if (text != their) { print what ": cue " NR / 2 " reads \"" text "\", theirs \"" their "\""; bad = 1 }
      for (i = 1; i <= 2; i++) {
        d = a[i] - b[i]; if (d < 0) d = -d
        if (d > frame) { print what ": cue " NR / 2 " is " d " ms off theirs"; bad = 1 }
        if (d > worst) worst = d
      }
    }
    END { if (!bad) print "worst " worst + 0 " ms"; exit bad }' > compare.txt || fail "$(cat compare.txt)"
  pass "$what: $(wc -l < "$ours") cues as theirs, text identical, $(cat compare.txt)"
}
