// DVD-Video sub-picture units in private stream 1 (sub-streams 0x20 to 0x3f): gathered from the
// packets that carry them, and checked: the SPU size field against those packets, the control
// sequence table (offsets inside the unit, known commands with their parameters, every sequence
// ending in its end command, the chain ending in a sequence that links to itself) and a start
// of display before its stop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "bytes.h"
#include "problems.h"

namespace ps_check {

inline constexpr std::uint8_t kFirstSubpictureSubstream = 0x20;
inline constexpr std::uint8_t kLastSubpictureSubstream = 0x3F;
inline constexpr std::size_t kSubpictureSubstreamHeaderSize = 1;  // the sub-stream number
inline constexpr std::size_t kMaxSubpictureUnitSize = 53220;       // DVD-Video's largest unit
inline constexpr std::uint64_t kSubpictureBufferSize = 53248;      // its decoder's buffer, 52 KiB

inline bool is_subpicture_substream(std::uint8_t number) {
  return number >= kFirstSubpictureSubstream && number <= kLastSubpictureSubstream;
}

// Follows one sub-picture stream packet by packet: a unit begins with a packet's payload, its SPU
// size field says how many bytes it has, and the packet that completes it ends with it.
class SubpictureFollower {
 public:
  struct Result {
    bool unit_starts = false;        // a unit begins with this payload
    std::uint64_t unit_size = 0;     // its SPU size
    std::vector<std::uint8_t> completed;  // a whole unit, when this payload completed one
    Findings findings;
  };
  Result feed(Bytes payload);
  // Bytes of an unfinished unit, for the report at the end.
  std::size_t pending() const { return unit_.size(); }

 private:
  std::vector<std::uint8_t> unit_;
  std::size_t size_ = 0;
};

// The checks of one whole unit.
Findings check_subpicture_unit(Bytes unit);

}  // namespace ps_check
