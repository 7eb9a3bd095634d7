#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

// A receiver that packs audio into PES packets without regard to frame boundaries: the last
// `carried` payload bytes of every packet go out at the start of the next packet's payload.
// Frames then run across packets, and each packet's PTS still belongs to the first frame that
// begins in it (the first frame of the packet as it was).
class PesCarry {
 public:
  explicit PesCarry(std::size_t carried) : carried_(carried) {}
  // Rewrites the PES packet in `pes` (a packet too short to give the bytes keeps its own).
  void apply(std::vector<std::uint8_t>& pes);

 private:
  std::size_t carried_;
  std::vector<std::uint8_t> held_;  // the previous packet's last payload bytes
};

}  // namespace sim
