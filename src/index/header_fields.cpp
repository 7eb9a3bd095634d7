#include "index/header_fields.h"

#include <cstdio>

#include "app/status_line.h"
#include "app/fatal_error.h"

namespace {
constexpr uint8_t kPtsDtsFlagPts = 0x80;
constexpr uint8_t kPtsOnlyPrefix = 0x21;  // '0010' then the first marker bit
constexpr uint8_t kScrPrefix = 0x44;      // '01' then the marker bit after SCR_base[32..30]
constexpr uint8_t kScrExtensionMarker = 0x01;

// Brings a computed time stamp back into the 33-bit field: one wrap at most, negatives clamp to 0.
uint64_t prepare_timestamp(double value) {
  if (value > kTimestampMax) value -= kTimestampWrap;
  if (value < 0) value = 0;
  return static_cast<uint64_t>(value) & 0x1FFFFFFFFULL;
}
}  // namespace

double pes_pts(const uint8_t* h) {
  if ((h[kPesPtsFlagsOffset] & kPtsDtsFlagPts) == 0) {
    print_line("pes_pts: Tried to get PTS, but none available");
    return kNoPts;
  }
  const uint8_t* p = h + kPesPtsOffset;
  uint64_t v = (static_cast<uint64_t>(p[0] & 0x0E) << 29)  // PTS[32..30]
               | (static_cast<uint64_t>(p[1]) << 22)        // PTS[29..22]
               | (static_cast<uint64_t>(p[2] >> 1) << 15)   // PTS[21..15]
               | (static_cast<uint64_t>(p[3]) << 7)         // PTS[14..7]
               | static_cast<uint64_t>(p[4] >> 1);          // PTS[6..0]
  return static_cast<double>(v);
}

int pes_len(const uint8_t* h) { return h[kPesLengthOffset] * 256 + h[kPesLengthOffset + 1]; }

void fill_pes_len(uint8_t* h, int length) {
  if (length > kMaxPesPacketLength) fatal_error("fill_pes_len: len > 0xffff");
  h[kPesLengthOffset] = static_cast<uint8_t>(length >> 8);
  h[kPesLengthOffset + 1] = static_cast<uint8_t>(length);
}

void fill_pes_pts(uint8_t* h, double pts) {
  uint64_t v = prepare_timestamp(pts);
  h[kPesPtsFlagsOffset] |= kPtsDtsFlagPts;
  h[kPesHeaderDataLengthOffset] = kPtsFieldSize;
  uint8_t* p = h + kPesPtsOffset;
  p[0] = static_cast<uint8_t>(kPtsOnlyPrefix | ((v >> 29) & 0x0E));
  p[1] = static_cast<uint8_t>(v >> 22);
  p[2] = static_cast<uint8_t>(((v >> 14) & 0xFE) | 0x01);
  p[3] = static_cast<uint8_t>(v >> 7);
  p[4] = static_cast<uint8_t>(((v << 1) & 0xFE) | 0x01);
}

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
