/*
 * Writes a padding packet in place; its length field counts only the bytes after the header, which
 * are all set to 0xFF.
 */
#include "mux/padding_packet.h"

#include <cstring>

#include "index/pes_header.h"
#include "index/stream_ids.h"

namespace {
constexpr uint8_t kPaddingByte = 0xFF;
}  // namespace

void write_padding_packet(uint8_t* at, int size) {
  write_packet_start(at, stream_id::padding_stream);
  fill_pes_len(at, size - kPaddingHeaderSize);
  std::memset(at + kPaddingHeaderSize, kPaddingByte, static_cast<size_t>(size - kPaddingHeaderSize));
}
