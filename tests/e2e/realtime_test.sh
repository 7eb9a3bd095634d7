#!/usr/bin/env bash
# Real-time scheduling goes to the thread that receives (the one that also multiplexes), not to the
# thread that writes the output; -nort asks for none. Where the system refuses it, one warning per
# run, however many streams.
source "$(dirname "$0")/lib.sh"

start_sim sim --speed 1 --loop
readonly warning='WARNING: cannot enable real-time scheduling for read thread'
readonly sched_rr=2 sched_other=0

# The scheduling policies of the receiving thread (the one whose id is the process id) and of the
# writer thread (named quorix-writer): "main:<policy> writer:<policy> " (field 41 of
# /proc/.../stat, counted after the command name in parentheses). Threads a sanitizer runtime adds
# are neither.
thread_policies() {
  local task
  for task in /proc/"$REC_PID"/task/*; do
    local policy
    policy=$(sed 's/^.*) //' "$task/stat" | awk '{ print $39 }')
    if [ "${task##*/}" = "$REC_PID" ]; then
      echo "main:$policy"
    elif [ "$(cat "$task/comm")" = quorix-writer ]; then
      echo "writer:$policy"
    fi
  done | sort | tr '\n' ' '
}

# run_case NAME EXPECTED_POLICIES WARNINGS [namespace wrapper...] -- [quorix options...]
run_case() {
  local name=$1 expected=$2 warnings=$3
  shift 3
  local wrapper=()
  while [ "$1" != -- ]; do wrapper+=("$1"); shift; done
  shift
  mkdir "$name" && cd "$name"
  "${wrapper[@]}" "$QUORIX" -host 127.0.0.1 -port "$SIM_PORT" -nos -q "$@" 2> rec.err &
  REC_PID=$!
  for _ in $(seq 200); do [ "$(stat -c %s vts_01_1.vob 2>/dev/null || echo 0)" -gt 0 ] && break; sleep 0.05; done
  [ -s vts_01_1.vob ] || fail "$name: nothing recorded: $(cat rec.err)"
  local policies
  policies=$(thread_policies)
  stop_recording
  expect_status 0
  [ "$policies" = "$expected" ] || fail "$name: thread policies '$policies', expected '$expected'"
  [ "$(grep -c "^$warning\$" rec.err)" -eq "$warnings" ] || fail "$name: warnings: $(cat rec.err)"
  pass "$name: thread policies '$policies', $warnings warning(s)"
  cd ..
}

# The wrapper runs quorix as the same process (exec), so REC_PID stays quorix's.
if chrt -r 1 true 2>/dev/null; then
  run_case granted "main:$sched_rr writer:$sched_other " 0 env -- -p 1ff 200 201
else
  run_case refused "main:$sched_other writer:$sched_other " 1 env -- -p 1ff 200 201
fi
run_case nort "main:$sched_other writer:$sched_other " 0 env -- -nort -p 1ff 200 201
# Root of a user namespace of its own may not raise its scheduling: refused, one warning.
if unshare -r true 2>/dev/null; then
  run_case namespace "main:$sched_other writer:$sched_other " 1 unshare -r -- -p 1ff 200 201 200 201
fi
finish
