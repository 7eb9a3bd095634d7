/*
 * Keeps buffered bytes as a queue of shares ordered by leaving time; enter() drops expired ones,
 * the queries leave the queue unchanged.
 */
#include "mux/decoder_buffer.h"

int64_t decoder_buffer::held(double now) const {
  int64_t held = bytes_;
  for (const held_share& share : shares_) {
    if (share.leaves > now) break;
    held -= share.bytes;
  }
  return held;
}

double decoder_buffer::room_at(double now, int32_t bytes) const {
  int64_t held = bytes_;
  for (const held_share& share : shares_) {
    // With size 100, 90 held and 30 wanted, shares of 15 and 10 must go: the second one's time
    // counts.
    if (held + bytes <= size_) break;
    held -= share.bytes;
    if (held + bytes <= size_) return share.leaves > now ? share.leaves : now;
  }
  return now;
}

void decoder_buffer::enter(double now, const packet_load& load) {
  while (!shares_.empty() && shares_.front().leaves <= now) {
    bytes_ -= shares_.front().bytes;
    shares_.pop_front();
  }
  for (int i = 0; i < load.count; ++i) {
    double leaves = load.shares[i].leaves + kBufferMarginTicks;
    // Merging a share due no later than the last keeps times rising, which the early break in
    // held() needs.
    if (!shares_.empty() && leaves <= shares_.back().leaves) {
      shares_.back().bytes += load.shares[i].bytes;
    } else {
      shares_.push_back({leaves, load.shares[i].bytes});
    }
    bytes_ += load.shares[i].bytes;
  }
}
