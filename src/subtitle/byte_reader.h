#pragma once
// Reads big-endian fields from a span of bytes, never past its end: a read that would go beyond
// the bytes there gives 0 and marks the reader as overrun, so a parser reads a whole syntax
// element and then asks once whether the bytes held it.
#include <cstddef>
#include <cstdint>
#include <span>

class byte_reader {
 public:
  explicit byte_reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  uint8_t u8() {
    if (!have(1)) return 0;
    return bytes_[pos_++];
  }
  uint16_t u16() {
    const uint16_t high = u8();
    return static_cast<uint16_t>(high << 8 | u8());
  }
  // The next n bytes as a reader of their own; an empty one, and this one overrun, when fewer
  // are there.
  byte_reader sub(size_t n) {
    if (!have(n)) return byte_reader({});
    const byte_reader part(bytes_.subspan(pos_, n));
    pos_ += n;
    return part;
  }
  void skip(size_t n) {
    if (have(n)) pos_ += n;
  }

  size_t remaining() const { return bytes_.size() - pos_; }
  bool at_end() const { return pos_ == bytes_.size(); }
  bool overrun() const { return overrun_; }
  std::span<const uint8_t> rest() const { return bytes_.subspan(pos_); }

 private:
  bool have(size_t n) {
    if (n <= remaining()) return true;
    overrun_ = true;
    pos_ = bytes_.size();
    return false;
  }

  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
  bool overrun_ = false;
};
