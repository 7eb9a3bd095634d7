// The system header that opens the recording: its fixed fields and one
// entry per stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "bytes.h"
#include "problems.h"

namespace ps_check {

struct SystemHeader {
  std::size_t size = 0;  // start code to the end of the last entry
  unsigned audio_bound = 0;
  std::vector<std::uint8_t> stream_ids;
};

// `offset` is where 00 00 01 bb starts. nullopt when the header runs past
// `pack`; otherwise every deviating field is added to `findings`.
std::optional<SystemHeader> parse_system_header(Bytes pack, std::size_t offset,
                                                Findings& findings);

}  // namespace ps_check
