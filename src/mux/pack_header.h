#pragma once
#include "mux/pack_buffer.h"

// Program mux rate 1,260,000 bytes per second: one pack takes 2048 * 90000 / 1260000 ticks.
inline constexpr double kPackTime = 146.28571428571428;

// Writes the 14-byte pack header template (SCR 0) and resets cursor and length.
void init_pack_header(pack_buffer& pack);
