/*
 * Sorts datagrams by source port until one port proves itself, then follows that port alone.
 * accept() keeps copies per port; a datagram that continues a waiting one makes lock_onto() set
 * port_ and move that port's copies into the sequencer. After that only to_sequencer() decides,
 * and port_ is not reset here.
 */
#include "input/datagram_filter.h"

#include <cstddef>

namespace {
// Numbered after `earlier`, at most a window ahead.
bool continues(uint32_t earlier, uint32_t later) {
  // The signed difference survives the wrap: 0xFFFFFFFF then 1 gives 2, while a copy gives 0.
  const int64_t distance = static_cast<int32_t>(later - earlier);
  return distance > 0 && distance <= datagram_sequencer::kWindow;
}
}  // namespace

datagram_filter::early_port& datagram_filter::place_for(uint16_t port) {
  for (early_port& w : waiting_) {
    if (w.used && w.port == port) return w;
  }
  for (early_port& w : waiting_) {
    if (!w.used) return w;
  }
  early_port& reused = waiting_[static_cast<size_t>(next_reused_)];
  next_reused_ = (next_reused_ + 1) % kWaitingPorts;
  reused = early_port{};
  return reused;
}

bool datagram_filter::to_sequencer(uint32_t sequence, const uint8_t* payload, int32_t length) {
  switch (sequencer_.judge(sequence, payload, length)) {
    case datagram_sequencer::verdict::deliver:
      return true;
    case datagram_sequencer::verdict::hold:
      // Must directly follow judge(), which has chosen where hold() stores the payload.
      sequencer_.hold(sequence, payload, length);
      return false;
    case datagram_sequencer::verdict::drop:
      return false;
  }
  return false;
}

void datagram_filter::lock_onto(early_port& early) {
  port_ = early.port;
  size_t lowest = 0;
  for (size_t i = 1; i < early.datagrams.size(); ++i) {
    if (static_cast<int32_t>(early.datagrams[i].sequence - early.datagrams[lowest].sequence) < 0) lowest = i;
  }
  sequencer_.begin_with(early.datagrams[lowest].sequence, early.datagrams[lowest].payload);
  // A copy of the first would be judged deliver, freeing its slot while the result is ignored
  // here, so its bytes would vanish.
  const uint32_t first = early.datagrams[lowest].sequence;
  for (const early_datagram& d : early.datagrams) {
    // The others are ahead of the first (copies of it go), so none is written at once.
    if (d.sequence != first) to_sequencer(d.sequence, d.payload.data(), static_cast<int32_t>(d.payload.size()));
  }
  // Comes last because early is itself an element of waiting_.
  for (early_port& w : waiting_) w = early_port{};
}

bool datagram_filter::accept(uint16_t port, uint32_t sequence, const uint8_t* payload, int32_t length) {
  if (port_) return port == *port_ && to_sequencer(sequence, payload, length);
  early_port& early = place_for(port);
  bool continuing = false;
  for (const early_datagram& d : early.datagrams) continuing = continuing || continues(d.sequence, sequence);
  if (continuing) {
    lock_onto(early);
    // With 5 waiting and 6 arriving, both are now held, so this returns false and ready() hands
    // out 5 first.
    return to_sequencer(sequence, payload, length);
  }
  early.used = true;
  early.port = port;
  if (early.datagrams.size() == static_cast<size_t>(datagram_sequencer::kWindow)) early.datagrams.erase(early.datagrams.begin());
  early.datagrams.push_back({sequence, std::vector<uint8_t>(payload, payload + length)});
  return false;
}
