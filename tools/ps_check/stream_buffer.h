// One elementary stream's buffer in the decoder model of ISO/IEC 13818-1 (2.5.2): a packet's
// bytes enter it one after the other at the mux rate from their pack's SCR on, and each access
// unit leaves it whole at its decoding time. Measures how full it gets and which units are not
// complete when they fall due.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace ps_check {

// Model time: units of 1 / (90000 * bytes per second of the mux rate) seconds, so that a clock
// tick and a byte's transfer time both are whole numbers and every comparison is exact.
using ModelTime = std::int64_t;

// Where a packet was read: file (index into the names) and pack.
struct PackPlace {
  std::size_t file = 0;
  std::uint64_t pack = 0;
};

// The elementary stream bytes of one packet: stream bytes [position, position + count), the
// first entering at `first`, each further one `step` later.
struct Arrival {
  std::uint64_t position = 0;
  std::uint64_t count = 0;
  ModelTime first = 0;
  ModelTime step = 0;
  PackPlace place;

  ModelTime last() const { return first + static_cast<ModelTime>(count - 1) * step; }
};

// An access unit: the stream bytes from the end of the unit before it (0 for the first) to
// `end`, leaving at `decoding`.
struct AccessUnit {
  std::uint64_t end = 0;
  ModelTime decoding = 0;
};

struct LateUnit {
  ModelTime decoding = 0;
  ModelTime last_byte = 0;  // when its last byte entered
  PackPlace place;          // the pack that carried its last byte
};

struct BufferCourse {
  std::uint64_t units = 0;
  std::vector<LateUnit> late;
  std::uint64_t largest = 0;  // bytes
  PackPlace largest_place;    // the latest pack that had entered at that moment
};

// `arrivals` in stream order (their SCRs rise), `units` in decoding order. A byte that enters at
// a unit's decoding time is in time for it and counts in the buffer until the unit leaves.
BufferCourse follow_buffer(const std::vector<Arrival>& arrivals, const std::vector<AccessUnit>& units);

}  // namespace ps_check
