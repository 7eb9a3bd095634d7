#include "timestamps.h"

#include "constants.h"

namespace ps_check {

namespace {

bool bit_set(std::uint64_t value, unsigned bit) { return ((value >> bit) & 1u) != 0; }

// SCR base and PTS/DTS share one layout: 3, 15 and 15 value bits, each part
// followed by a marker bit. `low` is the position of the lowest value bit.
std::optional<std::uint64_t> decode_33_bits(std::uint64_t v, unsigned low) {
  if (!bit_set(v, low + 31) || !bit_set(v, low + 15) || !bit_set(v, low - 1))
    return std::nullopt;
  return (((v >> (low + 32)) & 0x7) << 30) | (((v >> (low + 16)) & 0x7FFF) << 15) |
         ((v >> low) & 0x7FFF);
}

}  // namespace

std::optional<Scr> decode_scr(Bytes data, std::size_t offset) {
  const auto field = read_be(data, offset, kScrSize);
  if (!field) return std::nullopt;
  const std::uint64_t v = *field;
  // 48 bits: '01', base[32..30], m, base[29..15], m, base[14..0], m, ext(9), m
  if ((v >> 46) != 0x1 || !bit_set(v, 0)) return std::nullopt;
  const auto base = decode_33_bits(v, 11);
  if (!base) return std::nullopt;
  Scr scr;
  scr.base = *base;
  scr.extension = static_cast<std::uint32_t>((v >> 1) & 0x1FF);
  return scr;
}

std::optional<std::uint64_t> decode_pts(Bytes data, std::size_t offset,
                                        std::uint8_t prefix) {
  const auto field = read_be(data, offset, kPtsSize);
  if (!field) return std::nullopt;
  const std::uint64_t v = *field;
  // 40 bits: prefix(4), pts[32..30], m, pts[29..15], m, pts[14..0], m
  if ((v >> 36) != prefix) return std::nullopt;
  return decode_33_bits(v, 1);
}

double ticks_to_seconds(std::uint64_t ticks) {
  return static_cast<double>(ticks) / kClockHz;
}

}  // namespace ps_check
