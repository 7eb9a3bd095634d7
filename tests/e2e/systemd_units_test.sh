#!/usr/bin/env bash
# The timer recipe's units as installed: systemd accepts them as they stand, their user exists or
# is made by systemd, and they grant the real-time priority quorix asks for, so that a run as an
# ordinary user prints no warning about it.
source "$(dirname "$0")/lib.sh"

units=$(readlink -f "$(dirname "$0")/../../tools/systemd")
if ! command -v systemd-analyze > /dev/null; then
  echo "systemd-analyze is not installed (package systemd): skipped"
  exit 77
fi
cp "$units/quorix-news.service" "$units/quorix-news.timer" .
# Unknown keys and other faults it forgives are lines on standard error: none may come.
systemd-analyze verify quorix-news.service quorix-news.timer > verify.out 2>&1 || fail "verify: $(cat verify.out)"
[ ! -s verify.out ] || fail "verify: $(cat verify.out)"
pass "systemd-analyze verify: the service and the timer, no complaint"

user=$(sed -n 's/^User=//p' quorix-news.service)
if ! grep -qx 'DynamicUser=yes' quorix-news.service; then
  getent passwd "$user" > /dev/null || fail "User=$user does not exist here"
fi
pass "the service's user: ${user:-root}, $(grep -qx 'DynamicUser=yes' quorix-news.service && echo "made by systemd" || echo "exists")"

capability=$(sed -n 's/^AmbientCapabilities=//p' quorix-news.service)
[ "$capability" = CAP_SYS_NICE ] || fail "the service grants no real-time priority: AmbientCapabilities=$capability"
# As the unit runs it: an ordinary user given that capability, and without it to show that it is
# what decides. Only root can run a program as another user with a capability, and only where it
# has that capability itself (not in every container).
nice_cap=+sys_nice
if [ "$(id -u)" -eq 0 ] && command -v setpriv > /dev/null && getent passwd nobody > /dev/null &&
  setpriv --inh-caps="$nice_cap" --ambient-caps="$nice_cap" -- chrt -r 1 true 2> /dev/null; then
  start_sim sim --speed 4 --loop
  chmod o+x "$WORK"
  warning='WARNING: cannot enable real-time scheduling for read thread'
  for row in "with:0" "without:1"; do
    name=${row%%:*} warnings=${row##*:}
    caps=()
    [ "$name" = with ] && caps=(--inh-caps="$nice_cap" --ambient-caps="$nice_cap")
    mkdir -m 777 "$name" && cd "$name"
    mkdir -m 777 run
    # setpriv execs into quorix, so REC_PID is quorix's own.
    XDG_RUNTIME_DIR=$PWD/run setpriv --reuid=nobody --regid=nogroup --clear-groups "${caps[@]}" -- \
      "$QUORIX" -host 127.0.0.1 -port "$SIM_PORT" -nos -q -m 1 -p 1ff 200 2> rec.err &
    REC_PID=$!
    for _ in $(seq 200); do [ -s vts_01_1.vob ] && break; sleep 0.05; done
    [ -s vts_01_1.vob ] || fail "$name CAP_SYS_NICE: nothing recorded: $(cat rec.err)"
    stop_recording
    expect_status 0
    [ "$(grep -c "^$warning\$" rec.err)" -eq "$warnings" ] || fail "$name CAP_SYS_NICE: $(cat rec.err)"
    pass "as nobody $name CAP_SYS_NICE: $warnings warning(s)"
    cd ..
  done
else
  echo "no root with CAP_SYS_NICE to give: the run as another user is left out"
fi
finish
