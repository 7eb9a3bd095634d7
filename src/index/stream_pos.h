#pragma once
// Positions in a stream: bytes since the stream began.
#include <cstdint>

using stream_pos = int64_t;
inline constexpr stream_pos kNoPosition = -1;
