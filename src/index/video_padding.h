#pragma once
// Zero bytes of padding at the end of a video unit are dropped, but for a few: a start code's
// leading zeros may be among them.
#include <cstdint>

inline constexpr int kKeptPaddingZeros = 4;

// The length of a unit of len bytes whose last `zeros` bytes are zero, without its padding.
inline int32_t length_without_padding(int32_t len, int32_t zeros) {
  return zeros <= kKeptPaddingZeros ? len : len - (zeros - kKeptPaddingZeros);
}
