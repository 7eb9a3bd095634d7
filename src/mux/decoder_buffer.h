#pragma once
// One stream's buffer in the decoder model of ISO/IEC 13818-1 (2.5.2): a packet's payload enters
// when its pack is sent, each access unit's bytes leave at the unit's decoding time.
#include <cstdint>
#include <deque>

#include "mux/packet_load.h"

// Bytes are taken to leave this long after their decoding time, so that time stamps and SCRs
// written in whole ticks can only make the buffer emptier than it is counted here.
inline constexpr double kBufferMarginTicks = 2;

class decoder_buffer {
 public:
  explicit decoder_buffer(int32_t size) : size_(size) {}

  int32_t size() const { return size_; }
  // Bytes held at `now`: entered, and not left by then.
  int64_t held(double now) const;
  // The earliest time from `now` on at which `bytes` more fit; `now` when they never would.
  double room_at(double now, int32_t bytes) const;
  // A packet enters at `now`; bytes that left before it go.
  void enter(double now, const packet_load& load);

 private:
  struct held_share {
    double leaves;  // with the margin
    int32_t bytes;
  };
  int32_t size_;
  std::deque<held_share> shares_;  // in decoding order, times never going back
  int64_t bytes_ = 0;
};
