#pragma once
#include <cstdint>

#include "mux/pack_buffer.h"
#include "mux/timing.h"

// program_mux_rate counts units of 50 bytes per second: 25200 is 1,260,000 bytes per second.
inline constexpr uint32_t kProgramMuxRate = 25200;
inline constexpr double kMuxRateUnitBytes = 50;
// One pack takes 2048 * 90000 / 1260000 ticks.
inline constexpr double kPackTime = kPackSize * kTicksPerSecond / (kProgramMuxRate * kMuxRateUnitBytes);

// Writes the 14-byte pack header (SCR 0) and resets cursor and length.
void init_pack_header(pack_buffer& pack);
