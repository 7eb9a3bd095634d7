/*
 * Walks finished output packet by packet, using the length stored in each header to find the next.
 * Both entry points share check_pes_header for the optional time stamp fields, and the first
 * broken rule ends the run through require with the offending numbers.
 */
#include "pack_check.h"

#include "fuzz_input.h"
#include "index/header_fields.h"
#include "index/pes_header.h"
#include "index/stream_ids.h"

namespace fuzz {

namespace {
// Keeps the four prefix bits and the marker in bit 0, ignoring the time stamp bits between them:
// 0x2F masked gives 0x21.
constexpr uint8_t kPtsPrefixMask = 0xF1;
constexpr uint8_t kPtsOnlyPrefix = 0x21;
constexpr uint8_t kPtsWithDtsPrefix = 0x31;
constexpr uint8_t kDtsPrefix = 0x11;
constexpr uint8_t kPtsDtsFlags = 0xC0;

bool markers_ok(const uint8_t* field, uint8_t prefix) {
  return (field[0] & kPtsPrefixMask) == prefix && (field[2] & 1) && (field[4] & 1);
}

bool starts_packet(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1; }

// The optional fields of a PES header: they fit the packet, and a PTS has its prefix and markers.
void check_pes_header(const uint8_t* p, int packet_size) {
  require(packet_size >= kPesFixedHeaderSize, "PES packet shorter than its header", packet_size);
  require((p[kPesFlagsOffset] & 0xC0) == kPesMarkerFlags, "PES marker bits", p[kPesFlagsOffset]);
  const int header_data_length = p[kPesHeaderDataLengthOffset];
  require(kPesFixedHeaderSize + header_data_length <= packet_size, "PES header data past the packet",
          header_data_length, packet_size);
  // Both bits are tested first, because a header with PTS and DTS needs another PTS prefix and
  // room for two fields.
  const bool with_dts = (p[kPesPtsFlagsOffset] & kPtsDtsFlags) == kPtsDtsFlags;
  if (with_dts) {
    require(header_data_length >= 2 * kPtsFieldSize, "PTS and DTS flags without room for both", header_data_length);
    require(markers_ok(p + kPesPtsOffset, kPtsWithDtsPrefix), "PTS markers", p[kPesPtsOffset]);
    require(markers_ok(p + kPesPtsOffset + kPtsFieldSize, kDtsPrefix), "DTS markers", p[kPesPtsOffset + kPtsFieldSize]);
  } else if (p[kPesPtsFlagsOffset] & kPtsOnlyFlags) {
    require(header_data_length >= kPtsFieldSize, "PTS flag without room for a PTS", header_data_length);
    require(markers_ok(p + kPesPtsOffset, kPtsOnlyPrefix), "PTS markers", p[kPesPtsOffset]);
  }
}
}  // namespace

void check_pack(const pack_buffer& pack, int from, uint8_t sid) {
  require(pack.cursor == kPackSize, "pack not filled to its end", pack.cursor);
  int at = from;
  bool first = true;
  while (at < kPackSize) {
    require(at + kPesLengthFieldEnd <= kPackSize, "packet header past the pack end", at);
    const uint8_t* p = pack.bytes + at;
    require(starts_packet(p), "no packet start code", at);
    const uint8_t id = p[3];
    // The stored length counts the bytes after the length field, so the field's end is added. A
    // size is therefore never zero, and the walk moves on even when the stored length is.
    const int size = kPesLengthFieldEnd + pes_len(p);
    if (first) {
      require(id == sid, "first packet of another stream", id, sid);
      check_pes_header(p, size);
    } else {
      require(id == stream_id::padding_stream, "second packet not padding", id);
    }
    at += size;
    first = false;
  }
  // The loop also ends when a length overshoots, so only equality proves that the last packet
  // stops at the pack's end.
  require(at == kPackSize, "packets end past the pack", at);
}

void check_pes_chunk(const uint8_t* chunk, int32_t size, uint8_t sid) {
  // Comes first so that the header bytes read below lie within the chunk.
  require(size >= kPesFixedHeaderSize, "-pes chunk shorter than a PES header", size);
  require(starts_packet(chunk) && chunk[3] == sid, "-pes chunk start", chunk[3], sid);
  require(kPesLengthFieldEnd + pes_len(chunk) == size, "-pes PES_packet_length", pes_len(chunk), size);
  check_pes_header(chunk, size);
}

}  // namespace fuzz
