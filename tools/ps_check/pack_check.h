// Rules that hold inside every single 2048-byte pack of a recording.
// Rules linking packs (SCR order, first pack, file starts) are in
// recording_check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "bytes.h"
#include "constants.h"
#include "problems.h"
#include "system_header.h"
#include "timestamps.h"

namespace ps_check {

// The sub-stream header in private stream 1: of AC-3 (number, frame count, pointer), or of a
// sub-picture stream (its number alone).
struct Substream {
  std::uint8_t number = 0;
  std::uint8_t frames = 0;   // number_of_frame_headers
  std::size_t pointer = 0;   // first_access_unit_pointer
};

struct PackPes {
  std::uint8_t stream_id = 0;
  std::uint8_t flags = 0;              // PES byte 6
  bool starts_with_sequence = false;   // payload begins 00 00 01 b3
  std::optional<std::uint64_t> pts;
  std::optional<std::uint64_t> dts;
  std::optional<Substream> substream;  // private stream 1
  std::size_t payload_offset = 0;      // elementary stream bytes, in the pack
  std::size_t payload_size = 0;

  bool aligned() const { return flags == kPesFlagsAligned; }
  bool subpicture() const;
};

struct PackInfo {
  bool has_pack_header = false;  // 00 00 01 ba at byte 0
  std::optional<Scr> scr;
  bool has_system_header = false;  // 00 00 01 bb follows the pack header
  std::optional<SystemHeader> system_header;
  std::optional<PackPes> pes;
  bool navigation = false;  // a DVD-Video navigation pack (no pes)
};

// One elementary stream of the recording: the stream id, and for AC-3 the sub-stream number
// (several AC-3 streams share private stream 1).
using StreamKey = std::uint16_t;
inline StreamKey stream_key(const PackPes& pes) {
  return static_cast<StreamKey>(pes.stream_id << 8 | (pes.substream ? pes.substream->number : 0));
}
inline std::uint8_t stream_id_of(StreamKey key) { return static_cast<std::uint8_t>(key >> 8); }

PackInfo check_pack(Bytes pack, Findings& findings);

}  // namespace ps_check
