/*
 * Totals a stream's packets in call order, so last_pts is the latest given, not the largest.
 */
#include "stream_stats.h"

namespace ps_check {

void StreamStats::add_packet(std::uint64_t payload, std::optional<std::uint64_t> pts) {
  ++packs;
  payload_bytes += payload;
  if (!pts) return;
  ++pts_count;
  if (!first_pts) first_pts = pts;
  last_pts = pts;
}

}  // namespace ps_check
