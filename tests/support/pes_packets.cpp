/*
 * Cuts a byte stream into whole PES packets by their length fields; the returned spans point into
 * the caller's bytes, which must outlive them.
 */
#include "support/pes_packets.h"

namespace qtest {
namespace {
constexpr size_t kPesLengthEnd = 6;
}

std::vector<std::span<const uint8_t>> split_pes_packets(std::span<const uint8_t> stream) {
  std::vector<std::span<const uint8_t>> packets;
  size_t at = 0;
  while (at + kPesLengthEnd <= stream.size()) {
    if (stream[at] != 0 || stream[at + 1] != 0 || stream[at + 2] != 1) break;
    // Length bytes 01 02 give 258, and the 6 before them make 264.
    const size_t size = kPesLengthEnd + (static_cast<size_t>(stream[at + 4]) << 8 | stream[at + 5]);
    if (at + size > stream.size()) break;
    packets.push_back(stream.subspan(at, size));
    at += size;
  }
  return packets;
}
}  // namespace qtest
