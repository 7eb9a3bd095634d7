/*
 * Corrupts a stream by drawing the distance to the next changed byte, not by deciding for each
 * byte.
 */
#include "byte_corruption.h"

namespace sim {

ByteCorruption::ByteCorruption(std::uint64_t one_in, std::uint64_t seed)
    : active_(one_in > 0), random_(seed), gap_(one_in > 0 ? 1.0 / static_cast<double>(one_in) : 1.0) {
  if (active_) until_next_ = gap_(random_);
}

std::size_t ByteCorruption::apply(std::span<std::uint8_t> bytes) {
  if (!active_) return 0;
  std::size_t changed = 0;
  std::size_t at = 0;
  while (until_next_ < bytes.size() - at) {
    at += static_cast<std::size_t>(until_next_);
    // The mask is never 0, so the byte really changes.
    bytes[at] = static_cast<std::uint8_t>(bytes[at] ^ flip_(random_));
    ++changed;
    ++at;
    until_next_ = gap_(random_);
  }
  // Carries the rest of the gap into the next call: a gap of 10 with 4 bytes left becomes 6.
  until_next_ -= bytes.size() - at;
  return changed;
}

}  // namespace sim
