#pragma once
// Moves bytes from memory into a CBuffer the way the receiving loop does: as the buffer's byte
// supply, on the reader's own thread, whenever a read waits for bytes (GetFreeSpace, copy at most
// one chunk into the run it offers, CommitWrite). Bytes are handed over with feed(), also to come
// only after a delay; once everything handed over is written, a wait lets the time pass, so a
// consumer that waits for more runs into its time-out. trickle() instead makes an idle feeder add
// one given byte per interval: waits keep getting data, yet no unit is ever completed.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <thread>
#include <vector>

#include "input/cbuffer.h"

namespace pes {

struct FeedOptions {
  int max_chunk = 4096;                // bytes per commit at most
  bool vary_chunks = false;            // chunk sizes taken pseudo-randomly from 1..max_chunk
  std::chrono::microseconds pause{0};  // sleep before each commit ("slow" writer)
};

inline void PrintTo(const FeedOptions& o, std::ostream* os) {
  *os << "chunks_" << (o.vary_chunks ? "1-" : "") << o.max_chunk << "_pause_" << o.pause.count() << "us";
}

class BufferFeeder : public byte_supply {
 public:
  explicit BufferFeeder(CBuffer& buffer, FeedOptions options = {}) : buffer_(buffer), options_(options) {
    buffer_.supply_from(this);
  }
  BufferFeeder(const BufferFeeder&) = delete;
  BufferFeeder& operator=(const BufferFeeder&) = delete;

  // delay: the bytes come only once it has passed.
  void feed(const std::vector<uint8_t>& bytes, std::chrono::milliseconds delay = std::chrono::milliseconds(0)) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    available_from_ = wait_clock::now() + delay;
  }

  void trickle(uint8_t byte, std::chrono::milliseconds interval) {
    trickle_ = true;
    trickle_byte_ = byte;
    trickle_interval_ = interval;
    next_trickle_ = wait_clock::now() + interval;
  }

  // Writes what was handed over as far as the ring takes it now; true once all of it is written.
  bool write_all_now() {
    while (next_ < pending_.size() && write_chunk()) {
    }
    return next_ == pending_.size();
  }

  int64_t written() const { return static_cast<int64_t>(next_); }

  // Writes nothing more. Idempotent.
  void stop() { stopped_ = true; }

  // One chunk when bytes are due and the ring has room, else the time passes until `until` (or
  // the next trickled byte).
  void pump(wait_clock::time_point until) override {
    if (!stopped_ && next_ < pending_.size() && wait_clock::now() >= available_from_) {
      if (options_.pause.count() > 0) std::this_thread::sleep_for(options_.pause);
      if (write_chunk()) return;
    }
    if (!stopped_ && trickle_ && next_ == pending_.size()) {
      std::this_thread::sleep_until(std::min(until, next_trickle_));
      if (wait_clock::now() < next_trickle_) return;
      next_trickle_ += trickle_interval_;
      pending_.push_back(trickle_byte_);
      write_chunk();
      return;
    }
    // Bytes still to come after their delay end the pause early; a full ring waits for the reader.
    if (!stopped_ && next_ < pending_.size() && available_from_ > wait_clock::now()) {
      until = std::min(until, available_from_);
    }
    std::this_thread::sleep_until(until);
  }

 private:
  int next_chunk() {
    if (!options_.vary_chunks) return options_.max_chunk;
    random_ = random_ * 1103515245u + 12345u;
    return 1 + static_cast<int>((random_ >> 16) % static_cast<uint32_t>(options_.max_chunk));
  }

  // False when the ring has no room.
  bool write_chunk() {
    uint8_t* write_pointer = nullptr;
    const int32_t free = buffer_.GetFreeSpace(&write_pointer);
    if (free == 0) return false;
    const size_t n = std::min({static_cast<size_t>(free), pending_.size() - next_, static_cast<size_t>(next_chunk())});
    std::memcpy(write_pointer, pending_.data() + next_, n);
    buffer_.CommitWrite(static_cast<int32_t>(n));
    next_ += n;
    return true;
  }

  CBuffer& buffer_;
  FeedOptions options_;
  std::vector<uint8_t> pending_;
  size_t next_ = 0;
  wait_clock::time_point available_from_{};
  bool stopped_ = false;
  bool trickle_ = false;
  uint8_t trickle_byte_ = 0xFF;
  std::chrono::milliseconds trickle_interval_{50};
  wait_clock::time_point next_trickle_{};
  uint32_t random_ = 2463534242u;
};

// Writes bytes from the calling thread through GetFreeSpace/CommitWrite; false when the ring
// has no room for all of them (nothing waits).
inline bool write_now(CBuffer& buffer, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    uint8_t* write_pointer = nullptr;
    int32_t free = buffer.GetFreeSpace(&write_pointer);
    if (free == 0) return false;
    size_t n = std::min(static_cast<size_t>(free), bytes.size() - done);
    std::memcpy(write_pointer, bytes.data() + done, n);
    buffer.CommitWrite(static_cast<int32_t>(n));
    done += n;
  }
  return true;
}

}  // namespace pes
