#!/usr/bin/env bash
# A write that fails (a full device) ends the recording with the loop's message and status 1.
source "$(dirname "$0")/lib.sh"

start_sim sim --speed 4 --loop
start_recording -host 127.0.0.1 -port "$SIM_PORT" -nos -q -p 1ff 200 201 -o - > /dev/full
for _ in $(seq 100); do recording_running || break; sleep 0.1; done
recording_running && { stop_recording; fail "the recording went on writing to a full device"; }
wait_recording
expect_status 1
# What was written comes first (the summary line), then the context line and the message. Nothing
# reached the device, whatever was handed to the output. (The streams' figures are those of the
# last whole second: none when the end came within the first.)
summary='^recorded [0-9]{3}:[0-9]{2}: to standard output, 0 bytes written(; 0xe0 PID 0x1ff [0-9]+ bytes received; |$)'
head -n 1 rec.err | grep -Eq "$summary" || fail "summary: $(cat rec.err)"
printf 'standard output: write: No space left on device\ngenerate_mux_stream: fwrite failed\n' > expected.err
tail -n +2 rec.err | cmp -s - expected.err || fail "message: $(cat rec.err)"
pass "program stream to a full device"

# The separate-stream and raw modes write named files: a small file system fills up. What reached
# the disk is kept for the checks; a -pes file ends with a whole PES packet.
if unshare -rm true 2>/dev/null; then
  for mode in "-pes generate_nomux_streams 1ff 200 201" "-raw generate_raw_audio 200 201"; do
    set -- $mode
    rm -rf small kept && mkdir small kept
    status=0
    unshare -rm bash -c 'mount -t tmpfs -o size=256k quorix small && cd small && { "$@"; s=$?; cp ./* ../kept/; exit $s; }' bash \
      "$QUORIX" -host 127.0.0.1 -port "$SIM_PORT" -nos -q "$1" -p "${@:3}" 2> rec.err || status=$?
    REC_STATUS=$status
    expect_status 1
    # In the namespace real-time priority may be refused: then its warning comes once, on a line
    # of its own. The failed write names its file and the system's reason.
    warning='WARNING: cannot enable real-time scheduling for read thread'
    [ "$(grep -c "$warning" rec.err)" -le 1 ] || fail "$1: the real-time warning came more than once: $(cat rec.err)"
    grep -Eq '^recorded [0-9]{3}:[0-9]{2}: [0-9]+ files?, [0-9]+ bytes written(; |$)' <(grep -v "^$warning\$" rec.err | head -n 1) ||
      fail "$1 summary first: $(cat rec.err)"
    # The summary counts what the files hold after the cut, not what was handed to them.
    on_disk=$(cat kept/* 2>/dev/null | wc -c)
    said=$(grep -v "^$warning\$" rec.err | head -n 1 | sed -E 's/^recorded [^:]+:[0-9]+: [0-9]+ files?, ([0-9]+) bytes written.*/\1/')
    [ "$said" -eq "$on_disk" ] || fail "$1: the summary says $said bytes written, the files hold $on_disk: $(ls -l kept)"
    grep -v "^$warning\$" rec.err | tail -n +2 > rest.err
    [ "$(sed -n 2p rest.err)" = "$2: fwrite failed" ] && [ "$(wc -l < rest.err)" -eq 2 ] ||
      fail "$1 message: $(cat rec.err)"
    grep -Eq '^vts_01_s[01]_p[0-9]+\.(vob|mpg): write: No space left on device$' <(head -n 1 rest.err) ||
      fail "$1 context: $(cat rec.err)"
    pass "$1 to a full file system"
    if [ "$1" = -pes ]; then
      whole=0
      for f in kept/*.vob; do
        [ -s "$f" ] || continue
        "$PS_CHECK" --quiet --pes "$f" > check.txt || fail "$f after the disk filled up: $(cat check.txt)"
        whole=$((whole + 1))
      done
      [ "$whole" -gt 0 ] || fail "nothing reached the disk: $(ls -l kept)"
      pass "-pes: the $whole files on the full disk end with whole packets"
    fi
  done
else
  echo "mount namespaces are not available: the separate-stream cases are left out"
fi
finish
