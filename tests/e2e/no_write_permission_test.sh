#!/usr/bin/env bash
# An output folder the user may not write to: the file, the system's reason, the unchanged
# messages and status 1. Needs a user without the right: as root, quorix runs as nobody.
source "$(dirname "$0")/lib.sh"

as_unprivileged_user
as_user=("${AS_USER[@]}")
chmod 755 "$WORK"
mkdir locked && chmod 555 locked
"${as_user[@]}" test -w locked && { echo "locked is writable for this user: skipped"; exit 77; }

start_sim sim --speed 4 --loop
REC_STATUS=0
"${as_user[@]}" "$QUORIX" -host 127.0.0.1 -port "$SIM_PORT" -nos -q -o locked/vts_01_ -p 1ff 200 2> rec.err ||
  REC_STATUS=$?
expect_status 1
# The real-time warning (refused to an ordinary user) comes once, on a line of its own.
grep -v '^WARNING: cannot enable real-time scheduling for read thread$' rec.err > rest.err
printf 'cannot open locked/vts_01_1.vob\nlocked/vts_01_1.vob: open: Permission denied\ncannot open output file\n' > expected.err
cmp -s rest.err expected.err || fail "messages: $(cat rec.err)"
[ "$(grep -c WARNING rec.err)" -le 1 ] || fail "the real-time warning came more than once: $(cat rec.err)"
[ -z "$(ls locked)" ] || fail "a file was created in the locked folder"
pass "no write permission: file, reason, unchanged messages"
finish
