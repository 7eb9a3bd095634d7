#!/usr/bin/env bash
# Faults around a recording, one table row each: what quorix ends with (status and message), and
# every file written so far, up to its last whole pack, passes the checker and decodes without a
# line from ffmpeg.
# Usage: faults_test.sh GROUP, GROUP one of receiver, output, signals, pids, udp.
source "$(dirname "$0")/lib.sh"

group=${1:?group}
pack=2048
timeouts='^(SearchStreamId: timeout wait for data|CopyBuffer: timeout waiting for data|xlist::getelem timeout wait for data|m_fill_(video|audio): timeout waiting with all buffers filled)$'

# messages: rec.err without the summary line and without context lines (they begin with a name
# and a colon and precede the message they explain).
messages() { grep -v '^recorded ' rec.err || true; }

# whole_packs FILE: a copy cut after its last whole pack (a write cut short leaves a part).
whole_packs() {
  local size
  size=$(stat -c %s "$1")
  head -c $((size / pack * pack)) "$1" > "$1.whole"
  echo "$1.whole"
}

# files_valid STREAMS ENDING FILE...: the files as one recording pass ps_check; each decodes
# cleanly. ENDING "broken" when the run broke off: the last file is then decoded up to one second
# before its end, since the frames in progress at the break are torn in every stream.
files_valid() {
  local streams=$1 ending=$2 cut=() file errors limit
  shift 2
  [ $# -gt 0 ] || fail "$row: no file written"
  for file in "$@"; do cut+=("$(whole_packs "$file")"); done
  "$PS_CHECK" --expect-streams "$streams" "${cut[@]}" > check.txt || fail "$row: $(head -5 check.txt)"
  pass "$row: $(tail -n 1 check.txt)"
  for file in "${cut[@]}"; do
    limit=()
    if [ "$ending" = broken ] && [ "$file" = "${cut[-1]}" ]; then
      limit=(-t "$(ffprobe -v error -f mpeg -show_entries format=duration -of csv=p=0 "$file" | awk '{ print $1 - 1 }')")
    fi
    # The cut copies are named .whole: the format is given.
    errors=$(ffmpeg -nostdin -v error "${limit[@]}" -f mpeg -i "$file" -map 0 -f null - 2>&1 || echo "ffmpeg failed")
    [ -z "$errors" ] || fail "$row: ffmpeg reports errors decoding $file: $(echo "$errors" | head -3)"
  done
  pass "$row: ffmpeg decodes $# file(s) without errors"
}

begin_row() {
  row=$1
  mkdir "$row" && cd "$row"
}
end_row() {
  stop_sims
  cd ..
}

case $group in
  receiver)
    # The receiver closes the connections mid-recording: the time-out ends the run.
    begin_row closes
    start_sim sim --speed 4 --loop --close-after-bytes 3000000
    start_recording -host 127.0.0.1 -port "$SIM_PORT" -nos -q -p 1ff 200 201
    wait_recording
    expect_status 1
    messages | tail -n 1 | grep -Eq "$timeouts" || fail "$row: $(tail -n 3 rec.err)"
    files_valid 3 broken $(series vts_01_*.vob)
    end_row

    # The receiver resets the connections mid-recording (RST): the same end.
    begin_row resets
    start_sim sim --speed 4 --loop --close-after-bytes 3000000 --reset-at-close
    start_recording -host 127.0.0.1 -port "$SIM_PORT" -nos -q -p 1ff 200 201
    wait_recording
    expect_status 1
    grep -q "resetting the connection" sim.log || fail "$row: the receiver did not reset: $(tail -n 5 sim.log)"
    messages | tail -n 1 | grep -Eq "$timeouts" || fail "$row: $(tail -n 3 rec.err)"
    files_valid 3 broken $(series vts_01_*.vob)
    end_row
    ;;
  output)
    # The reader of -o - goes away: the broken pipe ends the run with its message.
    begin_row reader_exits
    start_sim sim --speed 4 --loop
    status=0
    "$QUORIX" -host 127.0.0.1 -port "$SIM_PORT" -nos -q -p 1ff 200 201 -o - 2> rec.err | head -c 3000000 > out.vob ||
      status=${PIPESTATUS[0]}
    REC_STATUS=$status
    expect_status 1
    [ "$(messages)" = "$(printf 'standard output: its reader closed it, nothing more can be written (write: Broken pipe)\ngenerate_mux_stream: fwrite failed')" ] ||
      fail "$row: $(cat rec.err)"
    files_valid 3 broken out.vob
    end_row

    # The output folder goes away: the next file cannot be opened (5 MB files, the smallest).
    begin_row folder_removed
    start_sim sim --speed 4 --loop
    mkdir out
    start_recording -host 127.0.0.1 -port "$SIM_PORT" -nos -q -s 5 -p 1ff 200 201 -o out/vts_01_
    for _ in $(seq 100); do [ -e out/vts_01_2.vob ] && break; sleep 0.05; done
    rm -rf out
    wait_recording
    expect_status 1
    messages | grep -Eq '^out/vts_01_[0-9]+\.vob: open: No such file or directory$' || fail "$row: $(cat rec.err)"
    [ "$(messages | tail -n 1)" = "cannot open output file" ] || fail "$row: $(cat rec.err)"
    pass "$row: $(messages | tail -n 1)"
    end_row

    # The disk fills up: the failed write ends the run; the files before it are whole.
    if unshare -rm true 2>/dev/null; then
      begin_row disk_full
      start_sim sim --speed 4 --loop
      mkdir small
      status=0
      unshare -rm bash -c 'mount -t tmpfs -o size=12m quorix small && cd small && "$@" 2> ../rec.err; status=$?; cp vts_01_* ..; exit $status' \
        bash "$QUORIX" -host 127.0.0.1 -port "$SIM_PORT" -nos -q -s 5 -p 1ff 200 201 || status=$?
      REC_STATUS=$status
      expect_status 1
      [ "$(messages | tail -n 1)" = "generate_mux_stream: fwrite failed" ] || fail "$row: $(cat rec.err)"
      messages | grep -Eq '^vts_01_[0-9]+\.vob: write: No space left on device$' || fail "$row: $(cat rec.err)"
      files_valid 3 broken $(series vts_01_*.vob)
      end_row
    else
      echo "mount namespaces are not available: the full disk row is left out"
    fi
    ;;
  signals)
    # A storm of 1000 SIGUSR2 (next file) and 1000 SIGUSR1 (ignored): the run goes on; the files
    # change at sequence headers only.
    begin_row signal_storm
    start_sim sim --speed 4 --loop
    start_recording -host 127.0.0.1 -port "$SIM_PORT" -nos -q -p 1ff 200 201
    sleep 0.5
    for _ in $(seq 1000); do signal_recording USR2; signal_recording USR1; done
    sleep 1
    for _ in $(seq 100); do signal_recording USR2; sleep 0.01; done
    sleep 0.5
    signal_recording INT
    # A recorder that no longer takes its signals fails here, with each thread's signal state,
    # instead of at the test's time limit.
    if ! recording_ends_within 60; then
      for task in /proc/"$REC_PID"/task/*; do
        echo "thread $(cat "$task/comm" 2>/dev/null): $(grep -E '^(State|SigPnd|ShdPnd|SigBlk|SigCgt)' "$task/status" 2>/dev/null | tr '\n' ' ')"
      done
      fail "$row: still recording 60 s after SIGINT: $(ls vts_01_*)"
    fi
    wait_recording
    expect_status 0
    [ -z "$(messages)" ] || fail "$row: $(cat rec.err)"
    [ "$(series vts_01_*.vob | wc -l)" -ge 3 ] || fail "$row: only $(ls vts_01_*) written"
    files_valid 3 stopped $(series vts_01_*.vob)
    end_row
    ;;
  pids)
    # Ten PIDs: the video and nine audio streams (five MPEG audio, four AC-3 sub-streams).
    begin_row ten_pids
    start_sim sim --speed 4 --loop
    record 2.5 -host 127.0.0.1 -port "$SIM_PORT" -nos -q -p 1ff 200 201 200 201 200 201 200 201 200
    expect_status 0
    [ -z "$(messages)" ] || fail "$row: $(cat rec.err)"
    [ "$(codecs vts_01_1.vob)" = "$(printf 'ac3 %.0s' $(seq 4))$(printf 'mp2 %.0s' $(seq 5))mpeg2video " ] || fail "$row: streams $(codecs vts_01_1.vob)"
    pass "$row: ffprobe finds the ten streams"
    files_valid 10 stopped vts_01_1.vob
    end_row
    ;;
  udp)
    # Short datagrams among the others, datagrams sent twice, swapped with the next one, or sent
    # from another port of the receiver's address: they are dropped or put back in order, and the
    # recording is as good as over TCP.
    for fault in "short 50" "duplicate 40" "reorder 40" "stray 40"; do
      set -- $fault
      begin_row "udp_$1"
      start_sim sim --speed 4 --loop "--udp-$1-every" "$2"
      base=$((20000 + RANDOM % 30000))
      record 2.5 -host 127.0.0.1 -port "$SIM_PORT" -nos -q -udp "$base" -p 1ff 200 201
      expect_status 0
      [ -z "$(messages)" ] || fail "$row: $(cat rec.err)"
      files_valid 3 stopped vts_01_1.vob
      end_row
    done

    # Lost datagrams: the run goes on and the files stay whole (the lost bytes are missing from
    # what they hold, so decoding reports them and is not asked).
    begin_row udp_loss
    start_sim sim --speed 4 --loop --udp-drop-every 300
    base=$((20000 + RANDOM % 30000))
    record 2.5 -host 127.0.0.1 -port "$SIM_PORT" -nos -q -udp "$base" -p 1ff 200 201
    expect_status 0
    grep -Eq 'datagrams lost' rec.err || fail "$row: no loss counted: $(cat rec.err)"
    "$PS_CHECK" --expect-streams 3 vts_01_1.vob > check.txt || fail "$row: $(head -5 check.txt)"
    pass "$row: $(tail -n 1 check.txt)"
    end_row
    ;;
  *) fail "unknown group $group" ;;
esac
finish
