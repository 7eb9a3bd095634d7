/*
 * Runs a start-code search across several calls, with its end fixed at the start so that resuming
 * never extends the reach.
 */
#include "index/scanner_search.h"

#include "base/fatal_error.h"

void scanner_search::start(const byte_source& source, stream_pos from) {
  origin_ = next_ = from;
  end_ = from + source.capacity();
}

stream_pos scanner_search::run(byte_source& source, uint8_t value, uint8_t mask, uint8_t* code) {
  stream_pos examined = next_;
  const stream_pos found = source.search(next_, end_, value, mask, code, &examined);
  if (found == byte_source::kNotYet) {
    // Candidates before this position are already ruled out, so the next run does not examine them
    // again.
    next_ = examined;
    return found;
  }
  if (found == kNoPosition) {
    fatal_errorf("%s: no %s within %d bytes after position %lld", scanner_, what_, source.capacity(),
                 static_cast<long long>(origin_));
  }
  next_ = found;
  return found;
}
