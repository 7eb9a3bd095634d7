#pragma once
// A stream's received bytes as its access-unit list sees them: the scanners' view, and what a
// consumer that waits for a unit needs besides: a way to let more bytes come, when the last came,
// and the line of context for a loss.
#include <cstdint>

#include "base/wait_deadline.h"
#include "index/byte_source.h"

class stream_input : public byte_source {
 public:
  // Lets more bytes come, waiting until `until` at most; returns early once some came.
  virtual void wait_for_bytes(wait_clock::time_point until) = 0;
  // No byte will come any more (a buffer fed from memory has ended): a wait is over at once.
  virtual bool ended() const = 0;
  // When bytes last came.
  virtual const activity_mark& last_added() const = 0;
  // The line of context before the message of a loss of this stream.
  virtual void set_as_fatal_context() const = 0;
  // What that line says while data comes in which no unit is found (a PID of the wrong kind),
  // until note_unit_found. The text must outlive the input.
  virtual void expect_unit(const char* note) = 0;
  virtual void note_unit_found() = 0;
};
