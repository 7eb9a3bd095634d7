#pragma once
// The start-code scan over bytes in memory: every received video byte passes it.
#include <cstdint>

// First candidate i in [0, n) with p[i..i+2] = 00 00 01 and (p[i+3] & mask) == value, or -1.
// p[0 .. n+2] must be readable.
int64_t find_start_code(const uint8_t* p, int64_t n, uint8_t value, uint8_t mask);
