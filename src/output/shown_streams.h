#pragma once
// What an output loop tells the recording about the streams it writes, for the status line, the
// summary and the status file: the stream id each is written as (the loop may renumber it), and
// the program stream's drift figure ("dd"). The loop owns these; the channels know only what
// arrives.
#include <cstddef>
#include <cstdint>

class shown_streams {
 public:
  virtual ~shown_streams() = default;
  // Stream index's id as written, or as received where the loop has not taken the stream yet.
  virtual uint8_t stream_id(size_t index) const = 0;
  // Seconds the stream's packed time runs ahead of its nominal playing time; 0 where not measured.
  virtual double drift(size_t index) const = 0;
};
