#pragma once
// Chooses which stream's pending pack goes next, and its SCR, by the decoder buffer model of
// ISO/IEC 13818-1 (2.5.2): a stream may send only while its buffer has room for the whole packet;
// among those that may, the packet that is due first goes: the earliest decoding time of a unit
// in it, or of its last unit less the time to send the rest of that unit at the mux rate, less
// the packet's own time. No packet goes further ahead of the time it is due than its stream's
// send-ahead time, so that the streams stay together in the multiplex (a file, and the recording,
// ends with every stream near the same time) and an audio buffer keeps room for the packets that
// a file change brings at once. When no stream may send, the clock moves on to the first moment
// one may.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mux/decoder_buffer.h"
#include "mux/pack_header.h"
#include "mux/packet_load.h"

inline constexpr double kVideoSendAheadTicks = 18000;  // 0.2 s
inline constexpr double kAudioSendAheadTicks = 4500;   // 50 ms

class pack_scheduler {
 public:
  struct stream_limits {
    int32_t buffer_size;  // bytes of its decoder buffer
    double send_ahead;    // ticks
  };
  // limits: each stream's, in stream order; start: the first SCR.
  pack_scheduler(const std::vector<stream_limits>& limits, double start);

  struct choice {
    int stream = -1;  // -1: nothing offered
    double scr = 0;
  };
  // offered[i]: the load of stream i's pending packet, nullptr where it may not go now. at_once:
  // the offered packets go as soon as their buffers have room, however far ahead.
  choice choose(const std::vector<const packet_load*>& offered, bool at_once = false) const;
  // A pack went out at scr: stream's load enters its buffer (stream -1: a pack that enters no
  // buffer of the model, as the navigation pack). True when the packet arrives after it was due.
  bool sent(int stream, const packet_load* load, double scr);

  // The next free slot: one pack time after the last pack.
  double clock() const { return clock_; }
  const decoder_buffer& buffer(int stream) const { return buffers_[static_cast<size_t>(stream)]; }
  // The latest SCR at which the packet still arrives in time. Inline: the choice of every pack
  // asks it of every stream.
  static double latest_start(const packet_load& load) {
    const double rest_sent_by = load.last_leaves() - load.rest_of_unit * kTicksPerMuxByte;
    const double due = load.has_due ? std::min(load.due, rest_sent_by) : rest_sent_by;
    return due - kPackTime - kBufferMarginTicks;
  }

 private:
  std::vector<decoder_buffer> buffers_;
  std::vector<double> send_ahead_;
  double clock_;
  // The time to send one byte at the mux rate.
  static constexpr double kTicksPerMuxByte = kPackTime / kPackSize;
  // choose's room and latest start per stream, kept so that a choice, made once per pack,
  // allocates nothing.
  mutable std::vector<double> room_;
  mutable std::vector<double> due_;
};
