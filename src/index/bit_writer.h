#pragma once
// Writes header fields most significant bit first, one field at a time, so that a header reads
// like its syntax table in ISO/IEC 13818-1. The caller gives the width of each field; the fields
// of a header end on a byte boundary.
#include <cstdint>

class bit_writer {
 public:
  explicit bit_writer(uint8_t* out) : out_(out) {}

  // The low `bits` bits of value (1 to 32), most significant first.
  void put(uint32_t value, int bits) {
    for (int bit = bits - 1; bit >= 0; --bit) put_bit((value >> bit) & 1U);
  }
  void marker() { put_bit(1); }  // marker_bit: always '1'

  int bytes_written() const { return bit_count_ / 8; }
  bool byte_aligned() const { return bit_count_ % 8 == 0; }

 private:
  void put_bit(uint32_t bit) {
    uint8_t& byte = out_[bit_count_ / 8];
    const int shift = 7 - bit_count_ % 8;
    byte = static_cast<uint8_t>((byte & ~(1U << shift)) | (bit << shift));
    ++bit_count_;
  }

  uint8_t* out_;
  int bit_count_ = 0;
};
