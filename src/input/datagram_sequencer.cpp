#include "input/datagram_sequencer.h"

namespace {
// Further from the expected number than this, either way: the sender began numbering anew (it
// was restarted); what is held belongs to the old numbering and is given up.
constexpr int64_t kRestartDistance = 1024;
}  // namespace

int64_t datagram_sequencer::ahead(uint32_t sequence) const {
  return static_cast<int32_t>(sequence - next_);
}

datagram_sequencer::slot* datagram_sequencer::find(uint32_t sequence) {
  for (slot& s : slots_) {
    if (s.used && s.sequence == sequence) return &s;
  }
  return nullptr;
}

datagram_sequencer::slot* datagram_sequencer::free_slot() {
  for (slot& s : slots_) {
    if (!s.used) return &s;
  }
  return nullptr;
}

datagram_sequencer::verdict datagram_sequencer::judge(uint32_t sequence) {
  const int64_t distance = ahead(sequence);
  const bool first = !started_;
  started_ = true;
  // The first datagram may be numbered below 0 only by a sender whose numbering has wrapped.
  if (distance < -kRestartDistance || distance > kRestartDistance || (first && distance < 0)) {
    for (slot& s : slots_) s.used = false;
    next_ = sequence + 1;
    return verdict::deliver;
  }
  if (distance < 0) return verdict::drop;  // written already, or its place was given up
  if (distance == 0) {
    if (slot* held = find(sequence)) held->used = false;  // a copy of it waits: this one is written
    ++next_;
    return verdict::deliver;
  }
  if (find(sequence) != nullptr || free_slot() == nullptr) return verdict::drop;
  return verdict::hold;
}

void datagram_sequencer::hold(uint32_t sequence, const uint8_t* payload, int32_t length) {
  slot* s = free_slot();
  if (s == nullptr) return;
  s->used = true;
  s->sequence = sequence;
  s->payload.assign(payload, payload + length);
}

const std::vector<uint8_t>* datagram_sequencer::ready() {
  int64_t furthest = -1;
  for (const slot& s : slots_) {
    if (s.used && ahead(s.sequence) > furthest) furthest = ahead(s.sequence);
  }
  if (furthest < 0) return nullptr;
  if (furthest >= kWindow && find(next_) == nullptr) give_up_gap();
  const slot* next = find(next_);
  return next == nullptr ? nullptr : &next->payload;
}

void datagram_sequencer::taken() {
  if (slot* s = find(next_)) s->used = false;
  ++next_;
}

bool datagram_sequencer::give_up_gap() {
  int64_t nearest = -1;
  for (const slot& s : slots_) {
    if (s.used && (nearest < 0 || ahead(s.sequence) < nearest)) nearest = ahead(s.sequence);
  }
  if (nearest < 0) return false;
  lost_ += nearest;
  next_ += static_cast<uint32_t>(nearest);
  return true;
}
