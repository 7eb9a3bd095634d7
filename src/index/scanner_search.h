#pragma once
// A scanner's search for its next start code, resumable: a search that runs out of arrived bytes
// goes on where it stopped. A search reaches as far as the source can hold, so finding nothing in
// that reach means the stream carries no such header at all: the process ends with the scanner's
// message, "<scanner>: no <what> within N bytes after position P".
#include <cstdint>

#include "index/byte_source.h"

class scanner_search {
 public:
  scanner_search(const char* scanner, const char* what) : scanner_(scanner), what_(what) {}

  // A new search from position from, as far as the source's capacity.
  void start(const byte_source& source, stream_pos from);
  // The position of the match, or byte_source::kNotYet until the bytes for it have come.
  stream_pos run(byte_source& source, uint8_t value, uint8_t mask, uint8_t* code);

 private:
  const char* scanner_;
  const char* what_;
  stream_pos origin_ = 0;
  stream_pos next_ = 0;
  stream_pos end_ = 0;
};
