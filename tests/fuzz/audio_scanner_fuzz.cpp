// The audio scanner over arbitrary received bytes.
#include "scanner_records.h"

#include "index/xlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::prepare();
  fuzz::scan_records({data, size}, stream_kind::audio);
  return 0;
}
