/*
 * Checks the framing from the outside in, each test making sure of the bytes that the next one
 * reads, and returns a view into the caller's bytes, not a copy.
 */
#include "subtitle/teletext_pes_packet.h"

#include "index/header_fields.h"
#include "index/stream_ids.h"

namespace {
constexpr int kStreamIdOffset = 3;
constexpr size_t kDataIdentifierSize = 1;

bool has_start_code(std::span<const uint8_t> b) { return b[0] == 0x00 && b[1] == 0x00 && b[2] == 0x01; }
}  // namespace

std::optional<std::span<const uint8_t>> teletext_pes_packet(std::span<const uint8_t> bytes) {
  if (bytes.size() < kPesFixedHeaderSize + kDataIdentifierSize) return std::nullopt;
  if (!has_start_code(bytes) || bytes[kStreamIdOffset] != stream_id::private_stream_1) return std::nullopt;
  // The length field counts only the bytes after itself, so those up to its end are added.
  const size_t length = static_cast<size_t>(pes_len(bytes.data())) + kPesLengthFieldEnd;
  if (length > bytes.size()) return std::nullopt;
  const size_t data = kPesFixedHeaderSize + bytes[kPesHeaderDataLengthOffset];
  if (data + kDataIdentifierSize > length) return std::nullopt;
  if (bytes[data] < kFirstEbuDataIdentifier || bytes[data] > kLastEbuDataIdentifier) return std::nullopt;
  return bytes.first(length);
}
