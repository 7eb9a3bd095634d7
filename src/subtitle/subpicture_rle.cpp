/*
 * Codes every second row of a picture as runs, packed in nibbles. encode_line splits a row into
 * runs, put_run picks the shortest code for each, and nibble_writer joins the nibbles into bytes.
 * One writer serves the whole field, and aligning after each row lets the next one start on a
 * fresh byte.
 */
#include "subtitle/subpicture_rle.h"

#include <algorithm>

namespace {
constexpr int kFieldStep = 2;
constexpr int kValueBits = 2;
// The longest run each code length holds, and the run of length 0 that fills the line.
constexpr int kRunOf4Bits = 3;
constexpr int kRunOf8Bits = 15;
constexpr int kRunOf12Bits = 63;
constexpr int kRunOf16Bits = 255;
constexpr int kNibbleBits = 4;
constexpr int kToLineEnd = 0;

class nibble_writer {
 public:
  explicit nibble_writer(std::vector<uint8_t>& out) : out_(out) {}
  // The low `nibbles` * 4 bits of value, most significant first.
  void put(uint32_t value, int nibbles) {
    for (int n = nibbles - 1; n >= 0; --n) put_nibble(value >> (n * kNibbleBits) & 0xF);
  }
  void align() {
    if (half_) put_nibble(0);
  }

 private:
  void put_nibble(uint32_t nibble) {
    if (half_) {
      // The byte's high nibble is already there; this fills the low one.
      out_.back() = static_cast<uint8_t>(out_.back() | nibble);
    } else {
      out_.push_back(static_cast<uint8_t>(nibble << kNibbleBits));
    }
    half_ = !half_;
  }
  std::vector<uint8_t>& out_;
  bool half_ = false;
};

void put_run(nibble_writer& out, int length, uint8_t value) {
  // The value sits in the low two bits below the length: 3 pixels of value 2 give the nibble E, 15
  // of value 1 give 3D, 63 of value 1 give 0FD. A length of 0 must skip the short codes and take
  // all 16 bits.
  const uint32_t code = static_cast<uint32_t>(length) << kValueBits | value;
  if (length >= 1 && length <= kRunOf4Bits) return out.put(code, 1);
  if (length <= kRunOf8Bits && length != kToLineEnd) return out.put(code, 2);
  if (length <= kRunOf12Bits && length != kToLineEnd) return out.put(code, 3);
  out.put(code, 4);
}

void encode_line(const four_colour_picture& picture, int row, nibble_writer& out) {
  int column = 0;
  while (column < picture.width) {
    const uint8_t value = picture.at(column, row);
    int length = 1;
    while (column + length < picture.width && picture.at(column + length, row) == value) ++length;
    // Only worth it beyond 255 pixels: a blank line of 720 takes 2 bytes here, against 6 as runs
    // of 255, 255 and 210. Shorter runs fit one code anyway.
    if (column + length == picture.width && length > kRunOf16Bits) {
      put_run(out, kToLineEnd, value);
    } else {
      for (int left = length; left > 0; left -= kRunOf16Bits) put_run(out, std::min(left, kRunOf16Bits), value);
    }
    column += length;
  }
  out.align();
}
}  // namespace

void encode_field(const four_colour_picture& picture, int first_row, std::vector<uint8_t>& out) {
  nibble_writer writer(out);
  for (int row = first_row; row < picture.height; row += kFieldStep) encode_line(picture, row, writer);
}
