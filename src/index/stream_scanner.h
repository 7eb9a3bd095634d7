#pragma once
// A push-style scanner: each call indexes what has arrived, appends the units it completes, and
// keeps where it stopped, so that the next call goes on from there once more bytes have come.
#include <cstdint>

#include "index/access_unit.h"
#include "index/byte_source.h"

// Where a scanner's units go.
class unit_sink {
 public:
  virtual ~unit_sink() = default;
  // No room for another unit: the scanner stops before it looks for the next one.
  virtual bool full() const = 0;
  virtual void append(const xelem& unit) = 0;
  // The stream id the scanner found the stream to carry.
  virtual void set_stream_id(uint8_t id) = 0;
};

class stream_scanner {
 public:
  enum class progress {
    needs_bytes,  // everything that has arrived is indexed; more bytes let it go on
    sink_full,    // the sink has no room; releasing units lets it go on
  };

  virtual ~stream_scanner() = default;
  virtual progress scan(byte_source& source, unit_sink& sink) = 0;
  // The stream sends only now and then (DVB subtitles, while a subtitle shows): its silence is no
  // loss.
  virtual bool sends_intermittently() const { return false; }
};
