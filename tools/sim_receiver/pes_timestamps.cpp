/*
 * Finds, reads and rewrites the 33-bit PTS and DTS fields inside PES packets. locate_timestamps
 * checks the header and gives offsets, which shift_timestamps uses to read each field, add the
 * shift and write it back in place. Arithmetic is modulo 2^33, and timestamp_distance gives signed
 * differences on that circle.
 */
#include "pes_timestamps.h"

namespace sim {
namespace {

constexpr std::uint8_t kProgramStreamMap = 0xbc;
constexpr std::uint8_t kPaddingStream = 0xbe;
constexpr std::uint8_t kPrivateStream2 = 0xbf;
constexpr std::uint8_t kEcmStream = 0xf0;
constexpr std::uint8_t kEmmStream = 0xf1;
constexpr std::uint8_t kDsmccStream = 0xf2;
constexpr std::uint8_t kH2221TypeEStream = 0xf8;
constexpr std::uint8_t kProgramStreamDirectory = 0xff;

constexpr std::size_t kMarkerByteAt = 6;
constexpr std::size_t kFlagsByteAt = 7;
constexpr std::size_t kHeaderLengthAt = 8;
constexpr std::uint8_t kMarkerMask = 0xc0;
constexpr std::uint8_t kMarkerValue = 0x80;  // '10' opens the optional header
constexpr unsigned kPtsDtsShift = 6;
constexpr std::uint8_t kPtsOnly = 0x2;
constexpr std::uint8_t kPtsAndDts = 0x3;

// Packets with these stream ids carry data right after the length field, so reading flags there
// would misread payload as a header.
bool has_optional_header(std::uint8_t stream_id) {
  switch (stream_id) {
    case kProgramStreamMap:
    case kPaddingStream:
    case kPrivateStream2:
    case kEcmStream:
    case kEmmStream:
    case kDsmccStream:
    case kH2221TypeEStream:
    case kProgramStreamDirectory:
      return false;
    default:
      return true;
  }
}

}  // namespace

bool starts_with_start_code(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kStartCodeSize && bytes[0] == 0x00 && bytes[1] == 0x00 &&
         bytes[2] == 0x01;
}

TimestampFields locate_timestamps(std::span<const std::uint8_t> pes) {
  TimestampFields fields;
  // The size test comes first because the later ones index bytes up to the flags and header
  // length.
  if (pes.size() < kPesOptionalHeaderStart || !starts_with_start_code(pes) ||
      !has_optional_header(pes[kStreamIdAt]) ||
      (pes[kMarkerByteAt] & kMarkerMask) != kMarkerValue) {
    return fields;
  }
  // Keeps the top two bits: 0xC0 gives 3, PTS and DTS. The value 1, a DTS alone, matches neither
  // case below and yields no fields.
  const std::uint8_t flags = pes[kFlagsByteAt] >> kPtsDtsShift;
  const std::size_t header_length = pes[kHeaderLengthAt];
  const std::size_t pts_at = kPesOptionalHeaderStart;
  const std::size_t dts_at = pts_at + kTimestampFieldSize;
  // The field must fit both the header length the packet declares and the bytes really present.
  if ((flags == kPtsOnly || flags == kPtsAndDts) && header_length >= kTimestampFieldSize &&
      pts_at + kTimestampFieldSize <= pes.size()) {
    fields.pts_at = pts_at;
  }
  if (flags == kPtsAndDts && fields.pts_at && header_length >= 2 * kTimestampFieldSize &&
      dts_at + kTimestampFieldSize <= pes.size()) {
    fields.dts_at = dts_at;
  }
  return fields;
}

// Field layout: pppp vvv1 | vvvvvvvv | vvvvvvv1 | vvvvvvvv | vvvvvvv1
std::uint64_t read_timestamp(std::span<const std::uint8_t> field) {
  // The masks drop the prefix and marker bits. Example: 21 00 05 BF 21 gives 4 << 14 = 65536, plus
  // 0xBF << 7 = 24448, plus 0x21 >> 1 = 16, which is 90000 or one second.
  return (std::uint64_t{field[0] & 0x0eu} << 29) | (std::uint64_t{field[1]} << 22) |
         (std::uint64_t{field[2] & 0xfeu} << 14) | (std::uint64_t{field[3]} << 7) |
         (std::uint64_t{field[4]} >> 1);
}

void write_timestamp(std::span<std::uint8_t> field, std::uint64_t value) {
  value %= kTimestampModulus;
  field[0] = static_cast<std::uint8_t>((field[0] & 0xf1u) | ((value >> 29) & 0x0eu));
  field[1] = static_cast<std::uint8_t>(value >> 22);
  field[2] = static_cast<std::uint8_t>((field[2] & 0x01u) | ((value >> 14) & 0xfeu));
  field[3] = static_cast<std::uint8_t>(value >> 7);
  field[4] = static_cast<std::uint8_t>((field[4] & 0x01u) | ((value << 1) & 0xfeu));
}

void shift_timestamps(std::span<std::uint8_t> pes, const TimestampFields& fields,
                      std::uint64_t shift) {
  for (const auto& at : {fields.pts_at, fields.dts_at}) {
    // An absent field is skipped, and the bound is tested again in case the offsets do not suit
    // this span.
    if (!at || *at + kTimestampFieldSize > pes.size()) continue;
    const auto field = pes.subspan(*at, kTimestampFieldSize);
    // The sum may wrap at 2^64 without harm, since 2^33 divides 2^64; a negative shift cast to
    // unsigned therefore works too.
    write_timestamp(field, read_timestamp(field) + shift);
  }
}

std::int64_t timestamp_distance(std::uint64_t value, std::uint64_t reference) {
  constexpr auto kModulus = static_cast<std::int64_t>(kTimestampModulus);
  // The unsigned difference wraps correctly: value 5 against reference 2^33 - 10 gives 15, and the
  // other way round -15 after the next step.
  auto delta = static_cast<std::int64_t>((value - reference) % kTimestampModulus);
  // Results lie from -2^32 up to 2^32 - 1; a distance of exactly half the circle counts as
  // negative.
  if (delta >= kModulus / 2) delta -= kModulus;
  return delta;
}

}  // namespace sim
