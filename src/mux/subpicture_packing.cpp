#include "mux/subpicture_packing.h"

#include <algorithm>
#include <cstring>

#include "base/fatal_error.h"
#include "index/header_fields.h"
#include "index/pes_header.h"
#include "index/stream_ids.h"
#include "mux/padding_packet.h"
#include "mux/timing.h"

namespace {
constexpr int kSubstreamIdSize = 1;
// A sub-picture pack is due this long before its unit shows: the unit needs decoding time.
constexpr double kSubpictureScrLead = kAudioScrLead;
}  // namespace

void subpicture_packing::add(subpicture_unit unit) {
  if (unit.bytes.empty()) return;
  units_.push_back(std::move(unit));
}

void subpicture_packing::fill(pack_buffer& pack) {
  if (units_.empty()) fatal_error("subpicture_packing: no unit to pack");
  const subpicture_unit& unit = units_.front();
  const bool begins = sent_ == 0;
  uint8_t* header = pack.bytes + pack.cursor;
  const int header_size = begins ? kPesHeaderWithPtsSize : kPesFixedHeaderSize;
  write_pes_header(header, stream_id::private_stream_1, begins ? kPtsOnlyFlags : 0, begins ? kPtsFieldSize : 0);
  if (begins) fill_pes_pts(header, unit.pts);
  uint8_t* payload = header + header_size;
  *payload++ = substream_;
  uint8_t* const end = pack.bytes + kPackSize;
  const size_t left = unit.bytes.size() - sent_;
  size_t n = std::min(left, static_cast<size_t>(end - payload));
  // Room left after the unit's end takes a padding packet, which needs room for its header: a
  // unit that would leave less ends in the next pack.
  if (n == left && end - (payload + n) > 0 && end - (payload + n) < kPaddingHeaderSize) {
    n = static_cast<size_t>(end - payload - kPaddingHeaderSize);
  }
  std::memcpy(payload, unit.bytes.data() + sent_, n);
  uint8_t* const data_end = payload + n;
  fill_pes_len(header, static_cast<int>(data_end - header) - kPesLengthFieldEnd);
  if (data_end < end) write_padding_packet(data_end, static_cast<int>(end - data_end));

  pack.scr = unit.pts - kSubpictureScrLead;
  pack.load.clear();
  pack.load.add(unit.pts, static_cast<int32_t>(n + kSubstreamIdSize));
  sent_ += n;
  pack.load.rest_of_unit = static_cast<int32_t>(unit.bytes.size() - sent_);
  pack.cursor = kPackSize;
  if (sent_ == unit.bytes.size()) {
    units_.pop_front();
    sent_ = 0;
  }
}
