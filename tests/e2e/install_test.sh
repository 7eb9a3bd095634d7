#!/usr/bin/env bash
# "cmake --install" puts quorix, the simulated receiver and the checker side by side, with the
# manual page and the sample; the installed programs run and explain themselves.
source "$(dirname "$0")/lib.sh"
: "${BUILD_DIR:?}"

cmake --install "$BUILD_DIR" --prefix "$WORK/prefix" > install.log || fail "install: $(cat install.log)"
for f in bin/quorix bin/quorix-sim bin/ps_check; do
  [ -x "prefix/$f" ] || fail "$f not installed: $(cat install.log)"
done
[ -s prefix/share/man/man1/quorix.1 ] || fail "no manual page"
cmp -s prefix/share/quorix/sample.ts "$SAMPLE" || fail "the sample is not installed"
pass "quorix, quorix-sim and ps_check installed, with the manual page and the sample"

# The README the manual page points at, and the timer recipe's units beside it, as in the source.
source_dir=$(readlink -f "$(dirname "$0")/../..")
for f in README.md tools/systemd/quorix-news.service tools/systemd/quorix-news.timer; do
  cmp -s "prefix/share/doc/quorix/${f##*/}" "$source_dir/$f" || fail "share/doc/quorix/${f##*/} not installed"
done
grep -q 'share/doc/quorix' prefix/share/man/man1/quorix.1 || fail "the manual page does not name share/doc/quorix"
pass "README and the timer recipe's units in share/doc/quorix"

prefix/bin/quorix-sim --help > sim.help || fail "quorix-sim --help failed"
grep -q -- '--ts FILE' sim.help || fail "quorix-sim --help: $(cat sim.help)"
prefix/bin/ps_check --help > check.help 2>&1 || fail "ps_check --help failed"
grep -q '^usage: ps_check' check.help || fail "ps_check --help: $(cat check.help)"
pass "the installed tools answer --help"

# The installed pair records and checks, as a user without the receiver would.
SIM_TS=prefix/share/quorix/sample.ts QUORIX_SIM=prefix/bin/quorix-sim start_sim sim --speed 4 --loop
record 2 -host 127.0.0.1 -port "$SIM_PORT" -nos -q -p 1ff 200
expect_status 0
prefix/bin/ps_check --quiet vts_01_1.vob > check.txt || fail "$(cat check.txt)"
pass "installed quorix-sim serves, installed ps_check accepts the recording"
finish
