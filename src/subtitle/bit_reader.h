#pragma once
// Reads fields of 1 to 8 bits, most significant first, from a span of bytes (the pixel code
// strings of DVB subtitles). Past the end it reads zero bits and marks itself overrun.
#include <cstddef>
#include <cstdint>
#include <span>

class bit_reader {
 public:
  explicit bit_reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  uint32_t bits(int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 1 | bit();
    return value;
  }
  // Skips to the next byte boundary (a code string ends with stuffing bits up to one).
  void align() { bit_pos_ = (bit_pos_ + 7) / 8 * 8; }
  size_t bytes_used() const { return (bit_pos_ + 7) / 8; }
  bool overrun() const { return overrun_; }

 private:
  uint32_t bit() {
    if (bit_pos_ >= bytes_.size() * 8) {
      overrun_ = true;
      return 0;
    }
    const uint32_t value = bytes_[bit_pos_ / 8] >> (7 - bit_pos_ % 8) & 1U;
    ++bit_pos_;
    return value;
  }

  std::span<const uint8_t> bytes_;
  size_t bit_pos_ = 0;
  bool overrun_ = false;
};
