#pragma once
// Chooses which stream's pending pack goes next, and its SCR, by the decoder buffer model of
// ISO/IEC 13818-1 (2.5.2): a stream may send only while its buffer has room for the whole packet;
// among those that may, the packet that is due first goes: the earliest decoding time of a unit
// in it, or of its last unit less the time to send the rest of that unit at the mux rate, less
// the packet's own time. No packet goes further ahead of the time it is due than its stream's
// send-ahead time, so that the streams stay together in the multiplex (a file, and the recording,
// ends with every stream near the same time) and an audio buffer keeps room for the packets that
// a file change brings at once. When no stream may send, the clock moves on to the first moment
// one may. Functions of the streams' records alone: the caller keeps the clock.
#include <algorithm>
#include <cstdint>

#include "mux/decoder_buffer.h"
#include "mux/mux_stream.h"
#include "mux/pack_header.h"
#include "mux/packet_load.h"

inline constexpr double kVideoSendAheadTicks = 18000;  // 0.2 s
inline constexpr double kAudioSendAheadTicks = 4500;   // 50 ms

struct pack_choice {
  int stream = -1;  // -1: nothing offered
  double scr = 0;
};

// Among the streams whose pending pack is offered, the one to send at the clock (the next free
// slot) or later. at_once: the offered packets go as soon as their buffers have room, however far
// ahead.
pack_choice choose_pack(const mux_streams& streams, double clock, bool at_once = false);

// The next free slot once a pack went out at scr: one pack time after it.
inline double clock_after(double clock, double scr) { return std::max(clock, scr) + kPackTime; }

// The stream's pending packet enters its buffer at scr. True when it arrives after it was due.
bool enter_decoder_buffer(mux_stream& stream, double scr);

// The latest SCR at which the packet still arrives in time. Inline: the choice of every pack asks
// it of every stream.
inline double latest_start(const packet_load& load) {
  // The time to send one byte at the mux rate.
  constexpr double kTicksPerMuxByte = kPackTime / kPackSize;
  const double rest_sent_by = load.last_leaves() - load.rest_of_unit * kTicksPerMuxByte;
  const double due = load.has_due ? std::min(load.due, rest_sent_by) : rest_sent_by;
  return due - kPackTime - kBufferMarginTicks;
}
