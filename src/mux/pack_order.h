#pragma once
// The order of the packs in the multiplex and their SCRs: the decoder buffer model chooses
// (pack_scheduler.h), and a file change happens only where the video's pending pack begins with a
// sequence header: the file that ends gets every audio stream's frame in progress completed, as
// the buffers allow, the file that begins opens with that video pack and then every audio stream's
// first packet, in stream order. Drives the packers from memory; the writing is the caller's.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "input/cstream.h"
#include "mux/mux_streams.h"
#include "mux/pack_header.h"
#include "mux/pack_scheduler.h"

// The decoder buffer of every stream, as the system header declares it (with dvd the DVD-Video
// sizes): each AC-3 sub-stream is decoded on its own, with a buffer of that size.
std::vector<pack_scheduler::stream_limits> decoder_limits(const std::vector<std::unique_ptr<CStream>>& channels,
                                                          bool dvd);

class pack_order {
 public:
  // packs: each stream's pending pack, filled; the first SCR is the video pack's.
  pack_order(mux_streams& streams, std::vector<pack_buffer>& packs,
             const std::vector<pack_scheduler::stream_limits>& limits);

  // The video's pending pack begins with a sequence header: a file may end before it.
  bool at_sequence_header() const;
  // A file may end before the video's pending pack: it begins with a sequence header, no file is
  // ending, and the current one has opened (each audio stream's first pack is in it; a group of
  // pictures shorter than the opening must not end a file whose audio packs are still unfilled).
  bool may_end_file() const { return !closing_ && opening_ >= closed_.size() && at_sequence_header(); }
  // The file ends before the video's pending pack (only at a sequence header): the audio streams
  // complete their frames first.
  void begin_closing();
  bool closing() const { return closing_; }
  // Every audio stream has completed its frame: the file may end, and the next one begin.
  bool closed() const { return closing_ && all_closed(); }
  // The next file begins: the video's pending pack first, then each audio stream's.
  void open_next();

  struct step {
    size_t stream = 0;
    double scr = 0;
    bool navigation = false;  // a navigation pack goes first, at navigation_scr
    double navigation_scr = 0;
  };
  // The pack to write next. with_navigation: a video pack with a sequence header is preceded by a
  // navigation pack, which takes a slot of the clock but enters no buffer.
  step next(bool with_navigation);
  // The pack of `chosen` was written: it enters its buffer and the stream's next pack is filled.
  // True when it arrived after it was due.
  bool written(const step& chosen);

  const pack_scheduler& scheduler() const { return scheduler_; }

 private:
  bool all_closed() const;
  bool may_send(size_t i) const;
  void refill_closing(size_t i);
  void fill_opening();

  mux_streams& streams_;
  std::vector<pack_buffer>& packs_;
  pack_scheduler scheduler_;
  std::vector<const packet_load*> offered_;
  bool closing_ = false;
  std::vector<bool> closed_;        // audio stream i has completed its frame in the file that ends
  std::vector<int32_t> tail_left_;  // bytes of the frame in progress still to go into it
  std::vector<bool> in_tail_;       // stream i's pending pack is a tail pack
  std::vector<bool> unfilled_;      // stream i's first pack of the next file waits for its turn
  // The next stream whose first pack of the file must go: the video (0), then each audio stream in
  // order; past the last once all have.
  size_t opening_ = 0;
};
