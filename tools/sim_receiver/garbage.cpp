#include "garbage.h"

namespace sim {

std::vector<std::uint8_t> make_garbage(std::size_t size) {
  constexpr std::uint32_t kSeed = 0x2545f491;
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t state = kSeed;
  for (auto& byte : bytes) {
    // xorshift32: cheap and the same every run.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<std::uint8_t>(state);
    if (byte == 0x00) byte = 0xff;
  }
  return bytes;
}

}  // namespace sim
