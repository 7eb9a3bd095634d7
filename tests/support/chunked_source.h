#pragma once
// The scanners' byte source over bytes in memory, handed over chunk by chunk as a receiver would,
// and a unit sink that collects what a scanner appends: tests and fuzz targets drive the push-style
// scanners with these, one chunk at a time.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "index/byte_source.h"
#include "index/start_code_search.h"
#include "index/stream_scanner.h"
#include "index/video_padding.h"

namespace support {

class chunked_source : public byte_source {
 public:
  // Bytes beyond what has arrived are never read: the source keeps only the arrived ones.
  explicit chunked_source(std::span<const uint8_t> stream, int32_t capacity = 1 << 30)
      : stream_(stream), capacity_(capacity) {}

  // The next n bytes arrive (fewer at the end); false once all have.
  bool arrive(size_t n) {
    const size_t take = std::min(n, stream_.size() - arrived_.size());
    arrived_.insert(arrived_.end(), stream_.begin() + static_cast<std::ptrdiff_t>(arrived_.size()),
                    stream_.begin() + static_cast<std::ptrdiff_t>(arrived_.size() + take));
    return take > 0;
  }
  // The bytes up to end (excluded) have arrived.
  void arrive_to(stream_pos end) { arrive(static_cast<size_t>(end) - arrived_.size()); }
  bool all_arrived() const { return arrived_.size() == stream_.size(); }
  stream_pos discarded() const { return discarded_; }

  stream_pos search(stream_pos from, stream_pos end, uint8_t value, uint8_t mask, uint8_t* code,
                    stream_pos* examined) override {
    const stream_pos examinable = static_cast<stream_pos>(arrived_.size()) - 3;  // a candidate needs 3 bytes more
    const stream_pos stop = std::min(end, examinable);
    if (stop > from) {
      const int64_t hit = find_start_code(arrived_.data() + from, stop - from, value, mask);
      if (hit >= 0) {
        if (code != nullptr) *code = arrived_[static_cast<size_t>(from + hit + 3)];
        return from + hit;
      }
    }
    if (stop >= end) return kNoPosition;
    if (examined != nullptr) *examined = std::max(from, stop);
    return kNotYet;
  }
  bool copy(stream_pos pos, uint8_t* destination, int32_t n) override {
    if (pos < discarded_ || n < 0 || pos + n > static_cast<stream_pos>(arrived_.size())) return false;
    std::memcpy(destination, arrived_.data() + pos, static_cast<size_t>(n));
    return true;
  }
  int32_t remove_padding(stream_pos pos, int32_t n) override {
    int32_t zeros = 0;
    while (zeros < n && arrived_[static_cast<size_t>(pos + n - 1 - zeros)] == 0) ++zeros;
    return length_without_padding(n, zeros);
  }
  void discard_to(stream_pos pos) override { discarded_ = std::max(discarded_, pos); }
  int32_t capacity() const override { return capacity_; }

 private:
  std::span<const uint8_t> stream_;
  std::vector<uint8_t> arrived_;
  int32_t capacity_;
  stream_pos discarded_ = 0;
};

// Collects the units; full once it holds `room` units that nobody took.
class collected_units : public unit_sink {
 public:
  explicit collected_units(size_t room = SIZE_MAX) : room_(room) {}
  bool full() const override { return units.size() - taken >= room_; }
  void append(const xelem& unit) override { units.push_back(unit); }
  void set_stream_id(uint8_t id) override { stream_id = id; }

  std::vector<xelem> units;
  size_t taken = 0;  // units handed on, making room
  uint8_t stream_id = 0;

 private:
  size_t room_;
};

// Feeds the whole stream in chunks of chunk bytes, scanning after each; chunk_step > 0 varies the
// chunk size (chunk, chunk + step, ... wrapping at chunk_max). Returns the units appended.
inline void feed_in_chunks(stream_scanner& scanner, chunked_source& source, collected_units& sink, size_t chunk,
                           size_t chunk_step = 0, size_t chunk_max = 0) {
  size_t size = chunk;
  while (source.arrive(size)) {
    scanner.scan(source, sink);
    if (chunk_step > 0) size = size + chunk_step > chunk_max ? chunk : size + chunk_step;
  }
  scanner.scan(source, sink);
}

}  // namespace support
