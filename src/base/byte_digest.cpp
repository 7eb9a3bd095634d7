/*
 * Folds the bytes in order into a 64-bit hash that wraps on overflow; empty input yields
 * kOffsetBasis.
 */
#include "base/byte_digest.h"

namespace {
constexpr uint64_t kOffsetBasis = 0xcbf29ce484222325ULL;
constexpr uint64_t kPrime = 0x100000001b3ULL;
}  // namespace

uint64_t byte_digest(const uint8_t* bytes, size_t length) {
  uint64_t hash = kOffsetBasis;
  for (size_t i = 0; i < length; ++i) hash = (hash ^ bytes[i]) * kPrime;
  return hash;
}
