#!/usr/bin/env bash
# The mistakes users make, each with the line of context that says what went wrong, the message
# that scripts look for (unchanged) and the status. Cases that need a private network or mount
# namespace run in one of their own.
source "$(dirname "$0")/lib.sh"

# expect_end STATUS CONTEXT_REGEX MESSAGE_REGEX: the last two lines of rec.err, and the status.
expect_end() {
  local status=$1 context=$2 message=$3 what=$4
  REC_STATUS=${REC_STATUS:-0}
  [ "$REC_STATUS" -eq "$status" ] || fail "$what: status $REC_STATUS, expected $status; $(cat rec.err)"
  [ "$(tail -c 1 rec.err | od -An -c | tr -d ' ')" = '\n' ] || fail "$what: the last line has no line end"
  tail -n 2 rec.err | head -n 1 | grep -Eq "^$context\$" || fail "$what: context line: $(cat rec.err)"
  tail -n 1 rec.err | grep -Eq "^$message\$" || fail "$what: message: $(cat rec.err)"
  pass "$what: $(tail -n 2 rec.err | tr '\n' '|')"
}

run_quorix() {
  REC_STATUS=0
  "$QUORIX" "$@" 2> rec.err || REC_STATUS=$?
}

in_private_network() { unshare -rn true 2>/dev/null; }

# 1. A host name that does not resolve (in a private network: no name server is reachable).
if in_private_network; then
  REC_STATUS=0
  unshare -rn bash -c 'ip link set lo up && exec "$@"' bash "$QUORIX" -nos -host nonexistent.invalid -p 1ff \
    2> rec.err || REC_STATUS=$?
  expect_end 1 "receiver host 'nonexistent\\.invalid': lookup: .+" 'unable to lookup hostname' "wrong host"

  # 2. A port where nothing listens: the stream's number, PID, host:port and delivery, and the reason.
  REC_STATUS=0
  unshare -rn bash -c 'ip link set lo up && exec "$@"' bash "$QUORIX" -nos -host 127.0.0.1 -port 9 -p 1ff 200 \
    2> rec.err || REC_STATUS=$?
  expect_end 1 'stream 0 \(video, PID 0x1ff, 127\.0\.0\.1:9, TCP\): connect: Connection refused' \
    'error to connect to socket' "closed port"
else
  echo "network namespaces are not available: wrong host and closed port left out"
fi

# In real time, as from the receiver: while a channel waits for its first unit, the channels before
# it are not read, and faster delivery would fill their lists before that wait ends.
start_sim sim --loop
common=(-host 127.0.0.1 -port "$SIM_PORT" -nos -q)

# 3. A PID the receiver does not have: it closes the connection, nothing ever arrives.
timeouts='(SearchStreamId: timeout wait for data|xlist::sid: timeout wait for data)'
run_quorix "${common[@]}" -p 1ff 300
expect_end 1 "stream 1 \\(audio, PID 0x300, 127\\.0\\.0\\.1:$SIM_PORT, TCP\\): nothing received in [0-9.]+ s; the receiver closed the connection" \
  "$timeouts" "PID without data"
[ -z "$(ls vts_01_* 2>/dev/null)" ] || fail "PID without data: an output file was created"

# 4. An audio PID given first: the first PID is taken as the video.
run_quorix "${common[@]}" -p 200 1ff
expect_end 1 "stream 0 \\(video, PID 0x200, 127\\.0\\.0\\.1:$SIM_PORT, TCP\\): [0-9]+ bytes received, silent for [0-9.]+ s; no video sequence found in it: the first PID must be the video" \
  'xlist::sid: timeout wait for data' "audio PID first"

# 5. An output folder that does not exist: the file name and the reason; the old lines stay.
run_quorix "${common[@]}" -o missing/rec_ -p 1ff 200
expect_end 1 'missing/rec_1\.vob: open: No such file or directory' 'cannot open output file' "missing output folder"
[ "$(head -n 1 rec.err)" = "cannot open missing/rec_1.vob" ] || fail "missing output folder: $(cat rec.err)"

# 6. A full disk: the file that could not be written and the reason.
if unshare -rm true 2>/dev/null; then
  mkdir small
  REC_STATUS=0
  unshare -rm bash -c 'mount -t tmpfs -o size=512k quorix small && exec "$@"' bash \
    "$QUORIX" "${common[@]}" -o small/vts_01_ -p 1ff 200 2> rec.err || REC_STATUS=$?
  expect_end 1 'small/vts_01_1\.vob: write: No space left on device' 'generate_mux_stream: fwrite failed' "full disk"
else
  echo "mount namespaces are not available: full disk left out"
fi

# 7. -o naming a folder that exists, and -e with its dot: the series goes inside the folder under
# the default base name, with one dot before the extension (not "videos1.vob" beside it).
mkdir videos
record 2 "${common[@]}" -o videos -e .mpg -p 1ff 200
expect_status 0
[ "$(ls videos)" = "vts_01_1.mpg" ] || fail "folder as -o: videos holds '$(ls videos)'; $(cat rec.err)"
[ "$(ls -d videos*)" = "videos" ] || fail "folder as -o: written beside it: $(ls -d videos*)"
"$PS_CHECK" --quiet videos/vts_01_1.mpg > check.txt || fail "folder as -o: $(cat check.txt)"
pass "-o videos -e .mpg: videos/vts_01_1.mpg"

# 8. -log where log.0 cannot be made (a folder of that name): its path and the reason.
mkdir raw_log && cd raw_log && mkdir log.0
run_quorix "${common[@]}" -log -p 1ff 200
expect_end 1 "$(printf '%s' "$PWD" | sed 's/[].[^$*+?(){}|\\]/\\&/g')/log\\.0: open: Is a directory" 'cannot open Logfile' "-log"
cd ..

# (No write permission needs another user: e2e.no_write_permission.)
finish
