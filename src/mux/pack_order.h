#pragma once
// The order of the packs in the multiplex and their SCRs: the decoder buffer model chooses
// (pack_scheduler.h), and a file change happens only where the video's pending pack begins with a
// sequence header: the file that ends gets every other stream's frame in progress completed, as
// the buffers allow, the file that begins opens with that video pack and then every other
// stream's first packets, in stream order (the packs that continue a frame begun in them, until
// two frames are whole). Drives the packers from memory; the writing is the caller's.
#include <cstddef>
#include <cstdint>

#include "mux/mux_stream.h"
#include "mux/pack_scheduler.h"

// Gives every stream its decoder buffer, as the system header declares it (with dvd the DVD-Video
// sizes; each AC-3 sub-stream is decoded on its own, with a buffer of that size), and its
// send-ahead time.
void set_decoder_limits(mux_streams& streams, bool dvd);

class pack_order {
 public:
  // streams: each with its decoder limits and its pending pack filled; the first SCR is the
  // video pack's.
  explicit pack_order(mux_streams& streams);

  // The video's pending pack begins with a sequence header: a file may end before it.
  bool at_sequence_header() const;
  // A file may end before the video's pending pack: it begins with a sequence header, no file is
  // ending, and the current one has opened (each audio stream's first pack is in it; a group of
  // pictures shorter than the opening must not end a file whose audio packs are still unfilled).
  bool may_end_file() const { return !closing_ && opened() && at_sequence_header(); }
  // The file has opened: every stream's first pack is in it.
  bool opened() const { return opening_ >= streams_.size(); }
  // The file ends before the video's pending pack (only at a sequence header): the other streams
  // complete their frames first.
  void begin_closing();
  bool closing() const { return closing_; }
  // Every other stream has completed its frame: the file may end, and the next one begin.
  bool closed() const { return closing_ && all_closed(); }
  // The next file begins: the video's pending pack first, then each other stream's.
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
  // The pack of `chosen` was written: it enters its buffer and the clock moves past it. True when
  // it arrived after it was due.
  bool sent(const step& chosen);
  // Then the stream's next pack is filled. Apart from sent: filling may throw the stream's loss,
  // and the writer must have taken the clock of the pack sent by then.
  void refill(const step& chosen);

  // The next free slot: one pack time after the last pack.
  double clock() const { return clock_; }

 private:
  bool all_closed() const;
  bool may_send(size_t i) const;
  void refill_closing(mux_stream& stream);
  void fill_opening();
  void take_idle();
  void await_due_unit(mux_stream& stream);
  bool keeps_turn(const mux_stream& stream, bool frame_open) const;

  mux_streams& streams_;
  double clock_;
  bool closing_ = false;
  // The next stream whose first packs of the file must go: the video (0), then each other stream in
  // order; past the last once all have.
  size_t opening_ = 0;
};
