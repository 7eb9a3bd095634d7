#include "index/sequence_header.h"

#include <cstring>

#include "index/stream_ids.h"

namespace {
constexpr size_t kStartCodeSize = 4;
constexpr size_t kFieldsSize = 8;  // sizes, aspect, frame rate, bit rate, marker and the VBV size
constexpr int64_t kBitRateUnit = 400;  // bit_rate_value counts units of 400 bit/s
// All ones: a variable bit rate (ISO/IEC 11172-2), and what encoders write without a rate limit.
constexpr int64_t kVariableBitRate = 0x3FFFF;
constexpr uint8_t kSequenceHeaderCode[kStartCodeSize] = {0x00, 0x00, 0x01, stream_id::sequence_header};

// frame_rate_code 1 to 8 (ISO/IEC 13818-2 table 6-4).
constexpr double kFrameRates[] = {0, 24000.0 / 1001, 24, 25, 30000.0 / 1001, 30, 50, 60000.0 / 1001, 60};
}  // namespace

std::optional<sequence_header_fields> read_sequence_header(const uint8_t* bytes, size_t size) {
  if (size < kStartCodeSize + kFieldsSize || std::memcmp(bytes, kSequenceHeaderCode, kStartCodeSize) != 0) {
    return std::nullopt;
  }
  const uint8_t* f = bytes + kStartCodeSize;
  sequence_header_fields fields;
  fields.width = (f[0] << 4) | (f[1] >> 4);     // 12 bits
  fields.height = ((f[1] & 0x0F) << 8) | f[2];  // 12 bits
  fields.aspect_ratio_code = f[3] >> 4;         // 4 bits
  fields.frame_rate_code = f[3] & 0x0F;         // 4 bits
  const int64_t bit_rate_value = (int64_t{f[4]} << 10) | (f[5] << 2) | (f[6] >> 6);  // 18 bits
  fields.bit_rate = bit_rate_value == kVariableBitRate ? 0 : bit_rate_value * kBitRateUnit;
  return fields;
}

std::optional<sequence_header_fields> find_sequence_header(const uint8_t* bytes, size_t size) {
  for (size_t at = 0; at + kStartCodeSize <= size; ++at) {
    if (std::memcmp(bytes + at, kSequenceHeaderCode, kStartCodeSize) == 0) return read_sequence_header(bytes + at, size - at);
  }
  return std::nullopt;
}

double frame_rate_of_code(int frame_rate_code) {
  constexpr int kCodes = static_cast<int>(sizeof kFrameRates / sizeof kFrameRates[0]);
  return frame_rate_code > 0 && frame_rate_code < kCodes ? kFrameRates[frame_rate_code] : 0;
}
