/*
 * Measures how long an activity_mark has gone untouched, not counting time spent in output. Each
 * output_blocking object adds its lifetime to a shared total; touch() stores the time and that
 * total, and quiet_for() subtracts the total's growth since then. gives_up() turns the result into
 * a verdict or a time for the next look.
 */
#include "input/wait_deadline.h"

namespace {
using rep = wait_clock::rep;
std::atomic<rep> blocked_total{0};  // finished output operations, in clock ticks
std::atomic<rep> blocked_since{0};  // start of the operation in progress, 0 when none
// Output operations happen in the main thread only, so one in progress at a time.

rep now_ticks() { return wait_clock::now().time_since_epoch().count(); }
}  // namespace

output_blocking::output_blocking() { blocked_since.store(now_ticks()); }

output_blocking::~output_blocking() {
  const rep since = blocked_since.exchange(0);
  blocked_total.fetch_add(now_ticks() - since);
}

wait_clock::duration output_blocked_time() {
  rep total = blocked_total.load();
  const rep since = blocked_since.load();
  // An operation still running counts up to now, before its destructor has added anything to the
  // total.
  if (since != 0) total += now_ticks() - since;
  return wait_clock::duration(total);
}

void activity_mark::touch() {
  at_.store(now_ticks(), std::memory_order_relaxed);
  blocked_at_.store(output_blocked_time().count(), std::memory_order_relaxed);
}

wait_clock::duration activity_mark::quiet_for(wait_clock::time_point now) const {
  const wait_clock::duration since(now.time_since_epoch().count() - at_.load(std::memory_order_relaxed));
  const wait_clock::duration blocked(output_blocked_time().count() - blocked_at_.load(std::memory_order_relaxed));
  // Touched 10 s ago with 4 s of output since then gives 6 s of quiet.
  return since - blocked;
}

bool silence_watch::gives_up(const activity_mark& mark, wait_clock::time_point& next_look) {
  const wait_clock::time_point now = wait_clock::now();
  const wait_clock::duration quiet = mark.quiet_for(now);
  constexpr wait_clock::duration kFirstLook = kSilenceLimit - kRecheckDelay;
  if (quiet < kFirstLook) {
    first_look_past_.reset();
    next_look = now + (kFirstLook - quiet);
    return false;
  }
  // Even when this look comes late and quiet is already over the limit, giving up waits
  // kRecheckDelay from here, so activity in between can still reset it.
  if (!first_look_past_) first_look_past_ = now;
  const wait_clock::time_point recheck = *first_look_past_ + kRecheckDelay;
  if (now >= recheck && quiet >= kSilenceLimit) return true;
  next_look = now < recheck ? recheck : now + (kSilenceLimit - quiet);
  return false;
}
