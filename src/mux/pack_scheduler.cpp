#include "mux/pack_scheduler.h"

#include <algorithm>

// The earliest moment any offered stream may send; among the streams that may then, the one due
// first (the first of them in stream order where they are due at once).
pack_choice choose_pack(const mux_streams& streams, double clock, bool at_once) {
  pack_choice chosen;
  double best_due = 0;
  for (size_t i = 0; i < streams.size(); ++i) {
    const mux_stream& stream = streams[i];
    if (!stream.offered) continue;
    const double due = latest_start(stream.pack.load);
    double room = stream.buffer.room_at(clock, stream.pack.load.payload);
    if (!at_once) room = std::max(room, due - stream.send_ahead);
    if (chosen.stream < 0 || room < chosen.scr || (room == chosen.scr && due < best_due)) {
      chosen.stream = static_cast<int>(i);
      chosen.scr = room;
      best_due = due;
    }
  }
  return chosen;
}

bool enter_decoder_buffer(mux_stream& stream, double scr) {
  stream.buffer.enter(scr, stream.pack.load);
  return scr > latest_start(stream.pack.load);
}
