#include "mux/pack_header.h"

#include "index/bit_writer.h"
#include "index/header_fields.h"
#include "index/stream_ids.h"

namespace {
constexpr int kScrFieldBits = 48;  // '01', the SCR with its markers, the extension and its marker
// The five reserved bits are written as 0, as every recording so far has them.
constexpr uint32_t kReservedBits = 0;
constexpr uint32_t kNoPackStuffing = 0;
}  // namespace

// pack_header() of ISO/IEC 13818-1 2.5.3.3.
void init_pack_header(pack_buffer& pack) {
  bit_writer w(pack.bytes);
  w.put(stream_id::start_code_prefix, 24);
  w.put(stream_id::pack_start, 8);
  w.put(0, kScrFieldBits / 2);  // the SCR goes in by fill_pack_scr, before each write
  w.put(0, kScrFieldBits / 2);
  w.put(kProgramMuxRate, 22);
  w.marker();
  w.marker();
  w.put(kReservedBits, 5);
  w.put(kNoPackStuffing, 3);  // pack_stuffing_length
  fill_pack_scr(pack.bytes, 0);
  pack.cursor = kPackHeaderSize;
  pack.length = kPackSize;
}
