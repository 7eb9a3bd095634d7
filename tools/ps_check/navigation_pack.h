// The navigation pack of a DVD-Video recording (--dvd), and the rules that place one before every
// video pack that begins with a sequence header.
#pragma once

#include <cstdint>
#include <set>

#include "bytes.h"
#include "pack_check.h"
#include "problems.h"
#include "stream_stats.h"

namespace ps_check {

// A system header right after the pack header and a private stream 2 packet right after it.
bool is_navigation_pack(Bytes pack);

// Every deviation from the fixed layout (system header bytes, PCI and DSI start, length and
// sub-stream id) goes to `findings`.
void check_navigation_layout(Bytes pack, Findings& findings);

// Pack-order rules. Without --dvd a navigation pack is itself the defect (reported once).
class NavigationRules {
 public:
  explicit NavigationRules(bool dvd) : dvd_(dvd) {}
  Findings add_pack(const PackInfo& pack, bool first_in_file);
  Findings finish(const std::set<StreamKey>& streams) const;

 private:
  bool dvd_;
  bool after_navigation_ = false;
  bool reported_without_dvd_ = false;
};

}  // namespace ps_check
