#pragma once
// A writer thread that moves bytes from memory into a CBuffer the way the reader thread does:
// GetFreeSpace, copy at most one chunk into the run it offers, CommitWrite; WaitForFreeSpace while
// the ring is full. Bytes are handed over with feed() at any time; when everything handed over
// is written the writer idles, so a consumer that waits for more runs into its time-out.
// trickle() instead makes an idle writer add one given byte per interval: waits keep getting
// data, yet no unit is ever completed.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "input/cbuffer.h"

namespace pes {

struct FeedOptions {
  int max_chunk = 4096;                // bytes per commit at most
  bool vary_chunks = false;            // chunk sizes taken pseudo-randomly from 1..max_chunk
  std::chrono::microseconds pause{0};  // sleep after each commit ("slow" writer)
};

inline void PrintTo(const FeedOptions& o, std::ostream* os) {
  *os << "chunks_" << (o.vary_chunks ? "1-" : "") << o.max_chunk << "_pause_" << o.pause.count() << "us";
}

class BufferFeeder {
 public:
  explicit BufferFeeder(CBuffer& buffer, FeedOptions options = {})
      : buffer_(buffer), options_(options), thread_([this] { run(); }) {}
  ~BufferFeeder() { stop(); }
  BufferFeeder(const BufferFeeder&) = delete;
  BufferFeeder& operator=(const BufferFeeder&) = delete;

  void feed(const std::vector<uint8_t>& bytes) {
    {
      std::lock_guard lock(mutex_);
      pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    }
    wake_.notify_all();
  }

  void trickle(uint8_t byte, std::chrono::milliseconds interval) {
    {
      std::lock_guard lock(mutex_);
      trickle_ = true;
      trickle_byte_ = byte;
      trickle_interval_ = interval;
    }
    wake_.notify_all();
  }

  // True once every byte handed over has been committed (false after the limit).
  bool wait_until_written(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return written_cond_.wait_for(lock, limit, [this] { return next_ == pending_.size(); });
  }

  int64_t written() {
    std::lock_guard lock(mutex_);
    return static_cast<int64_t>(next_);
  }

  // Ends and joins the writer; bytes not yet written stay unwritten. Idempotent.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  int next_chunk() {
    if (!options_.vary_chunks) return options_.max_chunk;
    random_ = random_ * 1103515245u + 12345u;
    return 1 + static_cast<int>((random_ >> 16) % static_cast<uint32_t>(options_.max_chunk));
  }

  void run() {
    for (;;) {
      size_t available;
      {
        std::unique_lock lock(mutex_);
        auto has_work = [this] { return stop_ || next_ < pending_.size(); };
        while (!has_work()) {
          if (trickle_) {
            if (!wake_.wait_for(lock, trickle_interval_, has_work)) pending_.push_back(trickle_byte_);
          } else {
            wake_.wait(lock, [&] { return has_work() || trickle_; });
          }
        }
        if (stop_) return;
        available = pending_.size() - next_;
      }
      uint8_t* write_pointer = nullptr;
      int32_t free = buffer_.GetFreeSpace(&write_pointer);
      if (free == 0) {
        if (buffer_.stopping()) {  // nothing will ever be released again
          std::unique_lock lock(mutex_);
          wake_.wait(lock, [this] { return stop_; });
          return;
        }
        buffer_.WaitForFreeSpace();
        continue;
      }
      size_t n = std::min({static_cast<size_t>(free), available, static_cast<size_t>(next_chunk())});
      {
        std::lock_guard lock(mutex_);  // feed() may grow pending_ meanwhile
        std::memcpy(write_pointer, pending_.data() + next_, n);
      }
      buffer_.CommitWrite(static_cast<int32_t>(n));
      {
        std::lock_guard lock(mutex_);
        next_ += n;
      }
      written_cond_.notify_all();
      if (options_.pause.count() > 0) std::this_thread::sleep_for(options_.pause);
    }
  }

  CBuffer& buffer_;
  FeedOptions options_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable written_cond_;
  std::vector<uint8_t> pending_;
  size_t next_ = 0;
  bool stop_ = false;
  bool trickle_ = false;
  uint8_t trickle_byte_ = 0xFF;
  std::chrono::milliseconds trickle_interval_{50};
  uint32_t random_ = 2463534242u;
  std::thread thread_;  // last: starts after every other member exists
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
