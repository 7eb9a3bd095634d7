#!/usr/bin/env bash
# The warning that the output's file system will be full in less than ten minutes at the current
# rate: recorded into a 100 MB file system (a tmpfs in a mount namespace of its own) at twice real
# time, which holds about two minutes; the one-minute recording ends orderly before it is full.
# That a roomy disk gives no warning is checked by the progress display test (no other lines).
source "$(dirname "$0")/lib.sh"

if ! unshare -rm true 2> /dev/null; then
  echo "mount namespaces are not available here: skipped"
  exit 77
fi
start_sim sim --speed 2 --loop
mkdir small
REC_STATUS=0
unshare -rm bash -c 'mount -t tmpfs -o size=100m quorix small && "$@" 2> rec.err; status=$?; cp small/* .; exit $status' \
  bash "$QUORIX" -host 127.0.0.1 -port "$SIM_PORT" -nos -nort -q -m 1 -status "$WORK/status.json" -o small/rec_ -p 1ff 200 201 ||
  REC_STATUS=$?
expect_status 0
warning='^WARNING: [0-9]+\.[0-9] MB free in small: room for (about [0-9] minutes?|less than a minute) of recording at the current rate$'
[ "$(grep -c '^WARNING' rec.err)" -eq 1 ] && grep -Eq "$warning" rec.err || fail "one warning: $(cat rec.err)"
free=$(grep -oE '[0-9]+\.[0-9] MB free' rec.err | grep -oE '^[0-9]+')
[ "$free" -lt 100 ] || fail "more free than the file system holds: $(cat rec.err)"
[ "$(jq -r .last_message status.json)" = "$(grep '^WARNING' rec.err)" ] || fail "status file: $(cat status.json)"
"$PS_CHECK" --quiet --expect-streams 3 rec_1.vob > check.txt || fail "rec_1.vob: $(cat check.txt)"
pass "one warning for the small file system, the status file's last message, the recording whole"
finish
