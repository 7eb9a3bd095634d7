#include "base/wait_deadline.h"

#include <mutex>

namespace {
using rep = wait_clock::rep;
// The writer thread's writes and the loop's waits for it overlap: what counts is the time during
// which at least one output operation is in progress, each moment once.
std::mutex blocking_mutex;
int operations_in_progress = 0;     // blocking_mutex held
std::atomic<rep> blocked_total{0};  // finished spans of output operations, in clock ticks
std::atomic<rep> blocked_since{0};  // start of the span in progress, 0 when none

rep now_ticks() { return wait_clock::now().time_since_epoch().count(); }
}  // namespace

output_blocking::output_blocking() {
  std::lock_guard lock(blocking_mutex);
  if (operations_in_progress++ == 0) blocked_since.store(now_ticks());
}

output_blocking::~output_blocking() {
  std::lock_guard lock(blocking_mutex);
  if (--operations_in_progress != 0) return;
  // The span is added before it stops being in progress: a reader in between counts it twice
  // for a moment (a wait then looks again later), never not at all.
  blocked_total.fetch_add(now_ticks() - blocked_since.load());
  blocked_since.store(0);
}

namespace {
// As output_blocked_time, with the clock read at `now`: a reading taken a moment earlier counts a
// span in progress a moment short, far below what a wait measures.
rep blocked_ticks_at(rep now) {
  // The span in progress first: a span that ends meanwhile is then counted twice, not missed.
  const rep since = blocked_since.load();
  rep total = blocked_total.load();
  if (since != 0) total += now - since;
  return total;
}
}  // namespace

wait_clock::duration output_blocked_time() { return wait_clock::duration(blocked_ticks_at(now_ticks())); }

// One clock reading for both: marks are touched once per unit.
void activity_mark::touch() {
  const rep now = now_ticks();
  at_.store(now, std::memory_order_relaxed);
  blocked_at_.store(blocked_ticks_at(now), std::memory_order_relaxed);
}

wait_clock::duration activity_mark::quiet_for(wait_clock::time_point now) const {
  const rep now_count = now.time_since_epoch().count();
  const wait_clock::duration since(now_count - at_.load(std::memory_order_relaxed));
  const wait_clock::duration blocked(blocked_ticks_at(now_count) - blocked_at_.load(std::memory_order_relaxed));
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
  if (!first_look_past_) first_look_past_ = now;
  const wait_clock::time_point recheck = *first_look_past_ + kRecheckDelay;
  if (now >= recheck && quiet >= kSilenceLimit) return true;
  next_look = now < recheck ? recheck : now + (kSilenceLimit - quiet);
  return false;
}
