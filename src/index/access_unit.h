#pragma once
// One indexed access unit: where its bytes are in the stream, and its time stamps.
#include <cstdint>

#include "index/stream_pos.h"

struct xelem {
  stream_pos pos;  // first byte of the unit
  int32_t len;     // bytes pos .. pos + len - 1
  double pts;      // 90 kHz ticks, -1 when the PES header had none
  int32_t kind;    // video: 1 sequence header, 2 group of pictures, 0 other; audio: 0
  double dts = -1; // video: 90 kHz ticks of the DTS that came with the PTS, -1 when the header had none
};

inline bool has_pts(const xelem& elem) { return elem.pts >= 0; }

enum unit_kind : int32_t { unit_other = 0, unit_sequence_header = 1, unit_group_of_pictures = 2 };
