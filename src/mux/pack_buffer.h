#pragma once
// One 2048-byte program stream pack under construction.
#include <cstdint>

#include "mux/packet_load.h"

inline constexpr int kPackSize = 2048;
inline constexpr int kPackHeaderSize = 14;

struct pack_buffer {
  uint8_t bytes[kPackSize];
  int cursor = kPackHeaderSize;  // where filling starts the PES packet
  int32_t length = kPackSize;    // bytes the loop writes
  double scr = 0;                // SCR that filling asks for, 90 kHz ticks
  int32_t unit_kind = 0;         // video: 1 when the payload begins with a sequence-header unit
  packet_load load;              // what the packet puts into its stream's decoder buffer
};
