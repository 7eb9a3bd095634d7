# What the DVD tests ask of dvdauthor and of its output; the functions use lib.sh's fail.

# Frames that begin a group of pictures (key frames) in the files, read from the packets.
gop_count() {
  local f total=0
  for f in "$@"; do
    total=$((total + $(ffprobe -v quiet -select_streams v -show_entries packet=flags -of csv=p=0 "$f" | grep -c K)))
  done
  echo "$total"
}

# VOBUs of an authored title: sectors with a private stream 2 (PCI) packet at byte 38.
vobu_count() {
  cat "$@" | od -An -v -tx1 -w2048 | awk '$39 == "00" && $40 == "00" && $41 == "01" && $42 == "bf" { n++ } END { print n + 0 }'
}

within_one() { [ $(($1 - $2)) -le 1 ] && [ $(($2 - $1)) -le 1 ]; }

# author NAME FILES...: dvdauthor builds one title of FILES into NAME; its log is NAME.log.
author() {
  local name=$1
  shift
  local status=0
  dvdauthor -o "$name" -t "$@" > "$name.log" 2>&1 || status=$?
  [ $status -eq 0 ] || fail "dvdauthor -t $* ended with status $status: $(tail -5 "$name.log")"
  ! grep -q "^ERR" "$name.log" || fail "dvdauthor -t $*: $(grep '^ERR' "$name.log" | head -3)"
  ! grep -q "moves backwards" "$name.log" ||
    fail "dvdauthor -t $*: $(grep -c 'moves backwards' "$name.log") lines like $(grep -m1 -o 'WARN: Audio pts.*' "$name.log")"
}
