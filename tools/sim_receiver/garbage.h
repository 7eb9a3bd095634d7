#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

// Pseudo-random bytes that never contain 0x00, so no 00 00 01 start code
// can appear in them, nor be formed with the PES packet that follows.
std::vector<std::uint8_t> make_garbage(std::size_t size);

}  // namespace sim
