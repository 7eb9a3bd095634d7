#!/usr/bin/env bash
# tools/demo.sh deletes nothing it did not make: a folder that holds a file (a user's recording)
# is refused before anything is built, installed or recorded, and the file stays as it was.
source "$(dirname "$0")/lib.sh"

demo=$(readlink -f "$(dirname "$0")/../../tools/demo.sh")
mkdir videos
echo "a recording of the user's" > videos/vts_01_1.vob
status=0
bash "$demo" videos 1 > demo.out 2> demo.err || status=$?
[ "$status" -eq 1 ] || fail "status $status; $(cat demo.out demo.err)"
[ "$(cat demo.err)" = "demo: videos is not an empty folder; the demo records only into a new or empty one" ] ||
  fail "message: $(cat demo.err)"
[ ! -s demo.out ] || fail "the demo went on: $(cat demo.out)"
[ "$(ls -A videos)" = "vts_01_1.vob" ] && [ "$(cat videos/vts_01_1.vob)" = "a recording of the user's" ] ||
  fail "the folder changed: $(ls -lA videos)"
pass "a folder with a file in it: refused, the file kept"

# A file where the folder should be is no folder to record into either.
echo "notes" > notes
status=0
bash "$demo" notes 1 > demo.out 2> demo.err || status=$?
[ "$status" -eq 1 ] && [ "$(cat notes)" = "notes" ] || fail "a file as the folder: status $status; $(cat demo.err)"
pass "a file as the folder: refused, the file kept"
finish
