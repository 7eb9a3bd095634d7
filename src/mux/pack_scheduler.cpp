/*
 * Keeps a clock and a model of each stream's decoder buffer: choose picks a stream and an SCR from
 * them without altering either, and sent then books the pack, which moves both on for the next
 * choice.
 */
#include "mux/pack_scheduler.h"

#include <algorithm>

pack_scheduler::pack_scheduler(const std::vector<stream_limits>& limits, double start) : clock_(start) {
  buffers_.reserve(limits.size());
  for (const stream_limits& stream : limits) {
    buffers_.emplace_back(stream.buffer_size);
    send_ahead_.push_back(stream.send_ahead);
  }
}

pack_scheduler::choice pack_scheduler::choose(const std::vector<const packet_load*>& offered, bool at_once) const {
  room_.assign(offered.size(), 0);
  due_.assign(offered.size(), 0);
  bool any = false;
  double first_room = 0;
  for (size_t i = 0; i < offered.size(); ++i) {
    if (offered[i] == nullptr) continue;
    due_[i] = latest_start(*offered[i]);
    room_[i] = buffers_[i].room_at(clock_, offered[i]->payload);
    // A packet due at tick 50000 with a send-ahead of 4500 waits until 45500, even if its buffer
    // has room sooner.
    if (!at_once) room_[i] = std::max(room_[i], due_[i] - send_ahead_[i]);
    if (!any || room_[i] < first_room) first_room = room_[i];
    any = true;
  }
  choice chosen;
  if (!any) return chosen;
  chosen.scr = first_room;
  double best_due = 0;
  for (size_t i = 0; i < offered.size(); ++i) {
    // Only streams tied at the earliest possible moment remain; among them the smallest due time
    // wins, and equal due times go to the lower index.
    if (offered[i] == nullptr || room_[i] > chosen.scr) continue;
    if (chosen.stream < 0 || due_[i] < best_due) {
      chosen.stream = static_cast<int>(i);
      best_due = due_[i];
    }
  }
  return chosen;
}

bool pack_scheduler::sent(int stream, const packet_load* load, double scr) {
  // Counting from the later of the two keeps a gap before the pack: clock 1000 and scr 1500 give
  // about 1646.3.
  clock_ = std::max(clock_, scr) + kPackTime;
  if (stream < 0 || load == nullptr) return false;
  buffers_[static_cast<size_t>(stream)].enter(scr, *load);
  return scr > latest_start(*load);
}
