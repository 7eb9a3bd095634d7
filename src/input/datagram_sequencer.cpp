#include "input/datagram_sequencer.h"

#include <cstddef>

#include "base/byte_digest.h"

namespace {
// Tells a copy from other bytes under the same number.
uint64_t digest_of(const uint8_t* payload, int32_t length) {
  return byte_digest(payload, static_cast<size_t>(length));
}
}  // namespace

void datagram_sequencer::remember_written(uint32_t sequence, const uint8_t* payload, int32_t length) {
  written_[static_cast<size_t>(next_mark_)] = written_mark{true, sequence, digest_of(payload, length)};
  next_mark_ = (next_mark_ + 1) % kRememberedWritten;
}

bool datagram_sequencer::copy_of_written(uint32_t sequence, const uint8_t* payload, int32_t length) const {
  const uint64_t digest = digest_of(payload, length);
  for (const written_mark& mark : written_) {
    if (mark.used && mark.sequence == sequence && mark.digest == digest) return true;
  }
  return false;
}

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

void datagram_sequencer::begin_with(uint32_t sequence, const std::vector<uint8_t>& payload) {
  started_ = true;
  next_ = sequence;
  slots_[0] = slot{true, sequence, payload};
}

datagram_sequencer::verdict datagram_sequencer::judge(uint32_t sequence, const uint8_t* payload, int32_t length) {
  hold_in_run_ = false;
  const int64_t distance = ahead(sequence);
  if (!started_) {
    started_ = true;
    // Numbering begins at 0; a first number below it (wrapped) or far above begins it there.
    if (distance < 0 || distance > kNewNumberingDistance) {
      next_ = sequence + 1;
      remember_written(sequence, payload, length);
      return verdict::deliver;
    }
  }
  if (distance >= 0 && distance <= kNewNumberingDistance) return judge_in_window(sequence, distance, payload, length);
  if (copy_of_written(sequence, payload, length)) return verdict::drop;
  return judge_outside(sequence);
}

datagram_sequencer::verdict datagram_sequencer::judge_in_window(uint32_t sequence, int64_t distance,
                                                                const uint8_t* payload, int32_t length) {
  // A run that more than a window of the stream's datagrams came after began no new numbering.
  if (run_length_ > 0 && ++run_age_ > kWindow) drop_run();
  if (distance == 0) {
    if (slot* held = find(sequence)) held->used = false;  // a copy of it waits: this one is written
    ++next_;
    remember_written(sequence, payload, length);
    return verdict::deliver;
  }
  // A datagram with no room is not written; its number is given up (and counted) in its turn.
  if (find(sequence) != nullptr || free_slot() == nullptr) return verdict::drop;
  return verdict::hold;
}

datagram_sequencer::verdict datagram_sequencer::judge_outside(uint32_t sequence) {
  if (run_length_ > 0 && sequence != run_[static_cast<size_t>(run_length_ - 1)].sequence + 1) drop_run();
  slot& entry = run_[static_cast<size_t>(run_length_++)];
  entry.used = true;
  entry.sequence = sequence;
  entry.payload.clear();
  if (run_length_ < kRestartRun) {
    hold_in_run_ = true;
    return verdict::hold;
  }
  begin_numbering_at_run();
  return verdict::hold;  // the run's last datagram, in its slot as any held one
}

bool datagram_sequencer::number_written(uint32_t sequence) const {
  for (const written_mark& mark : written_) {
    if (mark.used && mark.sequence == sequence) return true;
  }
  return false;
}

void datagram_sequencer::drop_run() {
  for (int i = 0; i < run_length_; ++i) {
    const uint32_t sequence = run_[static_cast<size_t>(i)].sequence;
    const int64_t distance = ahead(sequence);
    // Within reach behind, a number given up is counted already; one written with other bytes
    // (copies begin no run) is lost now.
    const bool counted_before = distance < 0 && distance >= -kNewNumberingDistance && !number_written(sequence);
    if (!counted_before) ++lost_;
  }
  run_length_ = 0;
  run_age_ = 0;
}

bool datagram_sequencer::run_jumps_ahead() const {
  const uint32_t first = run_[0].sequence;
  // Far ahead but near 0 is a sender that began counting again, not one that skipped.
  return ahead(first) > 0 && first >= kNewNumberingDistance;
}

void datagram_sequencer::begin_numbering_at_run() {
  const bool jump = run_jumps_ahead();
  // After a jump every number skipped is lost, the held ones among them; after a restart the
  // old numbering's held ones are.
  if (jump) lost_ += ahead(run_[0].sequence);
  for (slot& s : slots_) {
    if (s.used && !jump) ++lost_;
    s.used = false;
  }
  next_ = run_[0].sequence;
  // All but the last have their payloads; the last one's comes with hold().
  for (int i = 0; i + 1 < run_length_; ++i) slots_[static_cast<size_t>(i)] = run_[static_cast<size_t>(i)];
  run_length_ = 0;
  run_age_ = 0;
}

void datagram_sequencer::hold(uint32_t sequence, const uint8_t* payload, int32_t length) {
  if (hold_in_run_) {
    hold_in_run_ = false;
    run_[static_cast<size_t>(run_length_ - 1)].payload.assign(payload, payload + length);
    return;
  }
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
  if (slot* s = find(next_)) {
    remember_written(s->sequence, s->payload.data(), static_cast<int32_t>(s->payload.size()));
    s->used = false;
  }
  ++next_;
}

bool datagram_sequencer::give_up_gap() {
  const bool run_dropped = run_length_ > 0;
  if (run_dropped) drop_run();
  int64_t nearest = -1;
  for (const slot& s : slots_) {
    if (s.used && (nearest < 0 || ahead(s.sequence) < nearest)) nearest = ahead(s.sequence);
  }
  if (nearest < 0) return run_dropped;
  lost_ += nearest;
  next_ += static_cast<uint32_t>(nearest);
  return true;
}
