#include "mux/pack_header.h"

#include <cstring>

#include "index/header_fields.h"

namespace {
// pack_start_code, SCR field (written before each write), program_mux_rate 25200 with its
// markers, then reserved bits and pack_stuffing_length 0.
constexpr uint8_t kPackHeaderTemplate[kPackHeaderSize] = {0x00, 0x00, 0x01, 0xBA, 0, 0, 0, 0, 0, 0,
                                                          0x01, 0x89, 0xC3, 0x00};
}  // namespace

void init_pack_header(pack_buffer& pack) {
  std::memcpy(pack.bytes, kPackHeaderTemplate, kPackHeaderSize);
  fill_pack_scr(pack.bytes, 0);
  pack.cursor = kPackHeaderSize;
  pack.length = kPackSize;
}
