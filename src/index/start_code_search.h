#pragma once
// The start-code scan over bytes in memory: every received video byte passes it.
#include <cstdint>
#include <span>

// First candidate i in [0, n) with p[i..i+2] = 00 00 01 and (p[i+3] & mask) == value, or -1.
// p[0 .. n+2] must be readable.
int64_t find_start_code(const uint8_t* p, int64_t n, uint8_t value, uint8_t mask);

// One form of that scan, for one instruction set.
struct start_code_scan {
  const char* name;
  int64_t (*find)(const uint8_t* p, int64_t n, uint8_t value, uint8_t mask);
};

// The forms this processor can run, widest first; find_start_code runs the first.
std::span<const start_code_scan> start_code_scans();
