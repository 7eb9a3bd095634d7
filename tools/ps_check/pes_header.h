// The PES packet header as any MPEG-2 system stream carries it. Rules that
// only the recorder's program stream follows live in pack_check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "bytes.h"
#include "problems.h"

namespace ps_check {

// Start code and PES_packet_length: enough to know where the packet ends.
struct PesPrefix {
  std::uint8_t stream_id = 0;
  std::size_t packet_length = 0;  // bytes after the length field
  std::size_t total_size() const;
};

// nullopt unless 00 00 01 and a PES stream id (>= bc) start at `offset`.
std::optional<PesPrefix> read_pes_prefix(Bytes data, std::size_t offset);

struct PesHeader {
  PesPrefix prefix;
  bool has_optional_header = false;  // false for padding, private 2, ...
  std::uint8_t flags1 = 0;           // byte 6: '10', scrambling, ..., alignment
  std::uint8_t flags2 = 0;           // byte 7: PTS_DTS_flags, ...
  std::size_t header_data_length = 0;
  std::size_t payload_offset = 0;  // from the packet start
  std::optional<std::uint64_t> pts;
  std::optional<std::uint64_t> dts;
};

bool stream_has_optional_header(std::uint8_t stream_id);

// `packet` is exactly the packet's bytes (prefix included). nullopt when the
// header does not fit (added to `findings` too, as are malformed fields).
std::optional<PesHeader> parse_pes_header(Bytes packet, Findings& findings);

}  // namespace ps_check
