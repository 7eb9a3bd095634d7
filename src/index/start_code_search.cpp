#include "index/start_code_search.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
constexpr uint8_t kStartCodeLastPrefixByte = 0x01;
constexpr int kCodeOffset = 3;  // the code byte after 00 00 01

bool code_matches(const uint8_t* candidate, uint8_t value, uint8_t mask) {
  return (candidate[kCodeOffset] & mask) == value;
}

// memchr skips to the candidate 01 bytes instead of testing every byte against four conditions.
int64_t find_by_memchr(const uint8_t* p, int64_t from, int64_t n, uint8_t value, uint8_t mask) {
  const uint8_t* q = p + from + 2;
  const uint8_t* const end = p + n + 2;
  while (q < end) {
    q = static_cast<const uint8_t*>(std::memchr(q, kStartCodeLastPrefixByte, static_cast<size_t>(end - q)));
    if (q == nullptr) return -1;
    if (q[-1] == 0 && q[-2] == 0 && code_matches(q - 2, value, mask)) return (q - 2) - p;
    ++q;
  }
  return -1;
}
}  // namespace

#if defined(__SSE2__)
namespace {
constexpr int64_t kLanes = 16;
constexpr int64_t kBlock = 4 * kLanes;

// Bit k set where p[k] is 0, for k in [0, 64).
uint64_t zero_bytes(const uint8_t* p) {
  const __m128i zero = _mm_setzero_si128();
  uint64_t mask = 0;
  for (int64_t lane = 0; lane < kBlock; lane += kLanes) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + lane));
    mask |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)))) << lane;
  }
  return mask;
}
}  // namespace

// Sixty-four candidates at a time, found by their two zero bytes: a pair of zeros is rare in coded
// video outside start codes, so one compare per byte rules out almost every block, and only the
// few pairs are looked at byte by byte.
int64_t find_start_code(const uint8_t* p, int64_t n, uint8_t value, uint8_t mask) {
  int64_t i = 0;
  // Candidates i .. i+63 read up to p[i+66], within p[0 .. n+2] while i + 64 <= n.
  for (; i + kBlock <= n; i += kBlock) {
    const uint64_t zeros = zero_bytes(p + i);
    const uint64_t next_is_zero = p[i + kBlock] == 0 ? uint64_t{1} << (kBlock - 1) : 0;
    uint64_t pairs = zeros & ((zeros >> 1) | next_is_zero);
    while (pairs != 0) {
      const int64_t at = i + __builtin_ctzll(pairs);
      if (p[at + 2] == kStartCodeLastPrefixByte && code_matches(p + at, value, mask)) return at;
      pairs &= pairs - 1;
    }
  }
  return find_by_memchr(p, i, n, value, mask);
}
#else
int64_t find_start_code(const uint8_t* p, int64_t n, uint8_t value, uint8_t mask) {
  if (n <= 0) return -1;
  return find_by_memchr(p, 0, n, value, mask);
}
#endif
