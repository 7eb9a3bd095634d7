#pragma once

#include <cstdint>
#include <span>

#include "session_outcome.h"

namespace sim {

// Where a session's stream bytes go: the TCP connection itself, or datagrams.
class StreamSink {
 public:
  virtual ~StreamSink() = default;
  virtual Outcome write(std::span<const std::uint8_t> bytes) = 0;
  // Called before the session sleeps: nothing may wait in a buffer meanwhile.
  virtual Outcome flush() = 0;
  // The stream ends here (end of file, byte limit, stall): send all held.
  virtual Outcome finish() = 0;
};

}  // namespace sim
