#include "index/scanner_search.h"

#include "base/fatal_error.h"

stream_pos find_start_code_or_die(CBuffer* buffer, stream_pos from, uint8_t value, uint8_t mask, uint8_t* code,
                                   const char* scanner, const char* what) {
  stream_pos found = buffer->SearchStreamID(from, 0, value, mask, code);
  if (found == kNoPosition) {
    fatal_errorf("%s: no %s within %d bytes after position %lld", scanner, what, buffer->capacity(),
                 static_cast<long long>(from));
  }
  return found;
}
