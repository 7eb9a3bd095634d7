/*
 * Reads and writes the time stamps and the length of PES headers, and the clock reference of a
 * pack header, directly in the caller's bytes. The writers pass computed times through
 * prepare_timestamp, which makes a 33-bit tick count, and then spread its bits around the marker
 * bits. They do no bounds checks, so the caller provides room for the whole header.
 */
#include "index/header_fields.h"

#include <cstdio>
#include <cstring>

#include "base/status_line.h"
#include "base/fatal_error.h"

namespace {
constexpr uint8_t kPtsDtsFlagPts = 0x80;
constexpr uint8_t kPtsDtsFlagsBoth = 0xC0;
constexpr uint8_t kPtsDtsFlagsMask = 0xC0;
constexpr uint8_t kPtsOnlyPrefix = 0x21;  // '0010' then the first marker bit
constexpr uint8_t kPtsWithDtsPrefix = 0x31;  // '0011'
constexpr uint8_t kDtsPrefix = 0x11;         // '0001'
constexpr uint8_t kStuffingByte = 0xFF;

uint64_t read_timestamp(const uint8_t* p) {
  return (static_cast<uint64_t>(p[0] & 0x0E) << 29)  // [32..30]
         | (static_cast<uint64_t>(p[1]) << 22)        // [29..22]
         | (static_cast<uint64_t>(p[2] >> 1) << 15)   // [21..15]
         | (static_cast<uint64_t>(p[3]) << 7)         // [14..7]
         | static_cast<uint64_t>(p[4] >> 1);          // [6..0]
}

// The inverse of read_timestamp, with a marker bit closing the first, third and fifth byte.
// Example: 90000 with prefix 0x21 gives 21 00 05 BF 21.
void write_timestamp(uint8_t* p, uint8_t prefix, uint64_t v) {
  p[0] = static_cast<uint8_t>(prefix | ((v >> 29) & 0x0E));
  p[1] = static_cast<uint8_t>(v >> 22);
  p[2] = static_cast<uint8_t>(((v >> 14) & 0xFE) | 0x01);
  p[3] = static_cast<uint8_t>(v >> 7);
  p[4] = static_cast<uint8_t>(((v << 1) & 0xFE) | 0x01);
}

constexpr uint8_t kScrPrefix = 0x44;      // '01' then the marker bit after SCR_base[32..30]
constexpr uint8_t kScrExtensionMarker = 0x01;

// Brings a computed time stamp back into the 33-bit field: one wrap at most, negatives clamp to 0.
uint64_t prepare_timestamp(double value) {
  if (value > kTimestampMax) value -= kTimestampWrap;
  // Clamped before the cast, since converting a negative double to an unsigned integer is
  // undefined; the cast drops the fraction.
  if (value < 0) value = 0;
  return static_cast<uint64_t>(value) & 0x1FFFFFFFFULL;
}
}  // namespace

bool pes_has_pts(const uint8_t* h) { return (h[kPesPtsFlagsOffset] & kPtsDtsFlagPts) != 0; }

double pes_pts(const uint8_t* h) {
  if ((h[kPesPtsFlagsOffset] & kPtsDtsFlagPts) == 0) {
    print_line("pes_pts: Tried to get PTS, but none available");
    return kNoPts;
  }
  uint64_t v = read_timestamp(h + kPesPtsOffset);
  return static_cast<double>(v);
}

double pes_dts(const uint8_t* h) {
  // Both flag bits are needed: with '10' the header holds a PTS only, and the bytes at the DTS
  // offset are something else.
  if ((h[kPesPtsFlagsOffset] & kPtsDtsFlagsMask) != kPtsDtsFlagsBoth) return kNoPts;
  return static_cast<double>(read_timestamp(h + kPesDtsOffset));
}

int pes_len(const uint8_t* h) { return h[kPesLengthOffset] * 256 + h[kPesLengthOffset + 1]; }

void fill_pes_len(uint8_t* h, int length) {
  if (length > kMaxPesPacketLength) fatal_error("fill_pes_len: len > 0xffff");
  h[kPesLengthOffset] = static_cast<uint8_t>(length >> 8);
  h[kPesLengthOffset + 1] = static_cast<uint8_t>(length);
}

// Leaves the DTS flag bit as it stands, so the header passed in must not have it set.
void fill_pes_pts(uint8_t* h, double pts) {
  h[kPesPtsFlagsOffset] |= kPtsDtsFlagPts;
  h[kPesHeaderDataLengthOffset] = kPtsFieldSize;
  write_timestamp(h + kPesPtsOffset, kPtsOnlyPrefix, prepare_timestamp(pts));
}

// Keeps the header as long as one with a PTS, so the payload starts at the same offset; the
// cleared flags keep readers from taking the stuffing for a time stamp.
void fill_pes_pts_stuffing(uint8_t* h) {
  h[kPesPtsFlagsOffset] = static_cast<uint8_t>(h[kPesPtsFlagsOffset] & ~kPtsDtsFlagsMask);
  h[kPesHeaderDataLengthOffset] = kPtsFieldSize;
  std::memset(h + kPesPtsOffset, kStuffingByte, kPtsFieldSize);
}

void fill_pes_pts_dts(uint8_t* h, double pts, double dts) {
  h[kPesPtsFlagsOffset] |= kPtsDtsFlagsBoth;
  h[kPesHeaderDataLengthOffset] = 2 * kPtsFieldSize;
  write_timestamp(h + kPesPtsOffset, kPtsWithDtsPrefix, prepare_timestamp(pts));
  write_timestamp(h + kPesDtsOffset, kDtsPrefix, prepare_timestamp(dts));
}

// The 27 MHz extension is written as zero, so the clock has 90 kHz resolution. Marker bits split
// the base after bits 30, 15 and 0. Example: 90000 gives 44 00 16 FC 84 01.
void fill_pack_scr(uint8_t* pack, double scr) {
  uint64_t v = prepare_timestamp(scr);
  uint8_t* p = pack + 4;
  p[0] = static_cast<uint8_t>(kScrPrefix | ((v >> 27) & 0x38) | ((v >> 28) & 0x03));
  p[1] = static_cast<uint8_t>(v >> 20);
  p[2] = static_cast<uint8_t>(((v >> 12) & 0xF8) | 0x04 | ((v >> 13) & 0x03));
  p[3] = static_cast<uint8_t>(v >> 5);
  p[4] = static_cast<uint8_t>(((v << 3) & 0xF8) | 0x04);
  p[5] = kScrExtensionMarker;
}
