#pragma once
// Sub-picture units into the PES packets of packs: private stream 1, each packet's payload led by
// the stream's sub-stream number (0x20 + n), the unit's PTS on the packet in which it begins. A
// unit larger than a packet goes on in the next packs; the packet in which it ends is followed by
// a padding packet, so that the next unit begins a packet of its own. In the decoder model a
// unit's bytes leave at its PTS, when it is shown.
#include <cstdint>
#include <deque>

#include "mux/pack_buffer.h"
#include "subtitle/subpicture_encoder.h"

class subpicture_packing {
 public:
  explicit subpicture_packing(uint8_t substream) : substream_(substream) {}

  // A unit to pack after those queued; units come in the order they show.
  void add(subpicture_unit unit);
  bool has_unit() const { return !units_.empty(); }
  // Bytes of the unit in progress not packed yet; 0 between units.
  int32_t unit_rest() const { return sent_ == 0 ? 0 : static_cast<int32_t>(units_.front().bytes.size() - sent_); }
  // Fills the pack's PES packet from the unit in progress on (there must be one) and sets the SCR
  // it asks for: a pack is due a little before its unit shows.
  void fill(pack_buffer& pack);

 private:
  uint8_t substream_;
  std::deque<subpicture_unit> units_;
  size_t sent_ = 0;  // bytes of the first queued unit already packed
};
