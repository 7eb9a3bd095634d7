#pragma once
// Checks of what the output side hands over: a filled pack, a -pes chunk.
#include <cstdint>

#include "mux/pack_buffer.h"

namespace fuzz {

// A pack filled from `from` on: PES packets back to back up to its very end, the first of stream
// `sid`, any further one a padding stream; PES header fields within their packet.
void check_pack(const pack_buffer& pack, int from, uint8_t sid);
// One PES packet of stream `sid`, exactly `size` bytes.
void check_pes_chunk(const uint8_t* chunk, int32_t size, uint8_t sid);

}  // namespace fuzz
