#pragma once

#include <cstdint>
#include <random>
#include <span>

namespace sim {

// Changes bytes of a stream at random, one in `one_in` on average, each to another value; the
// same seed changes the same bytes of the same stream.
class ByteCorruption {
 public:
  ByteCorruption(std::uint64_t one_in, std::uint64_t seed);
  // Corrupts the next bytes of the stream in place; returns how many it changed.
  std::size_t apply(std::span<std::uint8_t> bytes);

 private:
  bool active_;
  std::mt19937_64 random_;
  std::geometric_distribution<std::uint64_t> gap_;
  std::uniform_int_distribution<int> flip_{1, 255};
  std::uint64_t until_next_ = 0;
};

}  // namespace sim
