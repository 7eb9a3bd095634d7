#pragma once
// One stream of the program stream as the multiplexer keeps it: its packer, its pending pack, its
// buffer in the decoder model and how far ahead of its due time it may send, and where it stands
// in a file change. Stream 0 is the video; made after the channels, gone before them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "mux/decoder_buffer.h"
#include "mux/pack_buffer.h"
#include "mux/stream_packer.h"

inline constexpr size_t kVideoIndex = 0;

struct mux_stream {
  explicit mux_stream(std::unique_ptr<stream_packer> made) : packer(std::move(made)) {}

  std::unique_ptr<stream_packer> packer;  // nullptr only where a test drives the scheduler alone
  pack_buffer pack;                       // the pending pack, filled
  decoder_buffer buffer{0};               // as the system header declares it
  double send_ahead = 0;                  // ticks a packet may go before it is due
  bool offered = false;                   // the pending pack may go now
  // In a file change:
  bool closed = false;    // has completed its frame in the file that ends
  int32_t tail_left = 0;  // bytes of the frame in progress still to go into it
  bool in_tail = false;   // the pending pack is a tail pack
  bool unfilled = false;  // the first pack of the next file waits for its turn
  int opening_units = 0;  // units begun in its turn of the opening
  int opening_packs = 0;  // packs sent in that turn
};

using mux_streams = std::vector<mux_stream>;
