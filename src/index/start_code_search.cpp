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
// Sixteen candidates at a time: the prefix bytes of each are compared in three overlapping loads,
// so a 01 byte in the payload (one in about forty on broadcast video) costs nothing extra.
int64_t find_start_code(const uint8_t* p, int64_t n, uint8_t value, uint8_t mask) {
  constexpr int64_t kLanes = 16;
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi8(static_cast<char>(kStartCodeLastPrefixByte));
  int64_t i = 0;
  // A block of candidates i .. i+15 reads up to p[i+17], within p[0 .. n+2] while i + 16 <= n.
  for (; i + kLanes <= n; i += kLanes) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
    const __m128i third = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 2));
    const __m128i prefix = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(first, zero), _mm_cmpeq_epi8(second, zero)),
                                         _mm_cmpeq_epi8(third, one));
    unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(prefix));
    while (hits != 0) {
      const int lane = __builtin_ctz(hits);
      if (code_matches(p + i + lane, value, mask)) return i + lane;
      hits &= hits - 1;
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
