#include "subtitle/dvb_subtitle_decoder.h"

#include <algorithm>

#include "index/header_fields.h"
#include "index/stream_ids.h"
#include "subtitle/byte_reader.h"
#include "subtitle/dvb_page_composer.h"
#include "subtitle/dvb_segments.h"
#include "subtitle/dvb_subtitle_syntax.h"

namespace {
constexpr uint8_t kPtsFlag = 0x80;
constexpr double kNoTimeOut = 1e300;
constexpr uint32_t kPrefixAndId = stream_id::start_code_prefix << 8 | stream_id::private_stream_1;

// The PES_packet_data_bytes of a private stream 1 packet and its PTS; none for anything else.
std::optional<std::span<const uint8_t>> pes_payload(std::span<const uint8_t> packet, double* pts) {
  if (packet.size() < static_cast<size_t>(kPesFixedHeaderSize)) return std::nullopt;
  const uint32_t start = static_cast<uint32_t>(packet[0]) << 24 | packet[1] << 16 | packet[2] << 8 | packet[3];
  if (start != kPrefixAndId) return std::nullopt;
  const int length = pes_len(packet.data());
  const size_t end = length == 0 ? packet.size() : static_cast<size_t>(kPesLengthFieldEnd + length);
  const size_t data_start = static_cast<size_t>(kPesFixedHeaderSize) + packet[kPesHeaderDataLengthOffset];
  if (end > packet.size() || data_start > end) return std::nullopt;
  const bool has_pts = (packet[kPesPtsFlagsOffset] & kPtsFlag) != 0;
  if (has_pts && data_start < static_cast<size_t>(kPesHeaderWithPtsSize)) return std::nullopt;
  *pts = has_pts ? pes_pts(packet.data()) : kNoPts;
  return packet.subspan(data_start, end - data_start);
}
}  // namespace

dvb_subtitle_decoder::dvb_subtitle_decoder(std::optional<uint16_t> composition_page, std::optional<uint16_t> ancillary_page)
    : page_id_(composition_page), ancillary_id_(ancillary_page) {}

void dvb_subtitle_decoder::push(std::span<const uint8_t> pes_packet) {
  double pts = kNoPts;
  const std::optional<std::span<const uint8_t>> payload = pes_payload(pes_packet, &pts);
  if (!payload) return;
  byte_reader in(*payload);
  const uint8_t identifier = in.u8();
  const uint8_t stream = in.u8();
  if (in.overrun() || identifier != dvb_subtitle::data_identifier || stream != dvb_subtitle::subtitle_stream_id) return;
  // A packet without a PTS belongs to the display set before it.
  segments(in.rest(), pts == kNoPts ? set_pts_ : pts);
}

void dvb_subtitle_decoder::segments(std::span<const uint8_t> data, double pts) {
  byte_reader in(data);
  while (!in.at_end()) {
    const uint8_t sync = in.u8();
    if (sync == dvb_subtitle::end_of_pes_data_marker) return;  // what follows it is stuffing
    const uint8_t type = in.u8();
    const uint16_t page_id = in.u16();
    const uint16_t length = in.u16();
    const byte_reader body = in.sub(length);
    if (sync != dvb_subtitle::sync_byte || in.overrun() || !apply(type, page_id, body.rest(), pts)) {
      drop_display_set();
      return;
    }
  }
}

bool dvb_subtitle_decoder::apply(uint8_t type, uint16_t page_id, std::span<const uint8_t> body, double pts) {
  namespace segment = dvb_subtitle::segment;
  if (type == segment::page_composition && !page_id_) page_id_ = page_id;
  // Before the first page composition names the page, what comes (a display definition leads
  // its display set) is taken as the page's.
  const bool ours = !page_id_ || page_id == *page_id_ || (ancillary_id_ && page_id == *ancillary_id_);
  if (!ours) return true;
  // The display definition comes before the page composition of the set it belongs to.
  if (type == segment::display_definition) return apply_display_definition(body, display_);
  if (type == segment::page_composition) {
    if (in_display_set_ && !broken_) end_display_set();  // a set that never said it ended
    time_out_before(pts);
    in_display_set_ = true;
    broken_ = false;
    set_pts_ = pts;
    return apply_page_composition(body, epoch_);
  }
  if (broken_) return true;  // the rest of a dropped set waits for the next page composition
  switch (type) {
    case segment::region_composition: return apply_region_composition(body, display_, epoch_);
    case segment::clut_definition: return apply_clut_definition(body, epoch_);
    case segment::object_data: return apply_object_data(body, epoch_);
    case segment::end_of_display_set:
      if (in_display_set_) end_display_set();
      return true;
    default: return true;  // other segment types carry nothing a display needs
  }
}

void dvb_subtitle_decoder::time_out_before(double pts) {
  if (showing_ && pts != kNoPts && pts >= shown_until_) {
    events_.push_back({display_event::kind::end, shown_until_, {}});
    showing_ = false;
  }
}

void dvb_subtitle_decoder::end_display_set() {
  in_display_set_ = false;
  composed_display page = compose_page(epoch_, display_);
  const bool visible = std::any_of(page.pixels.begin(), page.pixels.end(), [](const rgba& p) { return p.a != 0; });
  // A time-out of 0 would end the page where it begins: such a page lasts until the next set.
  const int time_out = epoch_.page.time_out_seconds;
  const double until = time_out == 0 ? kNoTimeOut : set_pts_ + time_out * kTicksPerSecond;
  if (showing_ && visible && page == shown_) {
    shown_until_ = until;  // a repetition of what is shown: it only lasts longer
    return;
  }
  if (showing_) events_.push_back({display_event::kind::end, set_pts_, {}});
  showing_ = visible;
  if (!visible) return;
  shown_until_ = until;
  shown_ = page;
  events_.push_back({display_event::kind::show, set_pts_, std::move(page)});
}

void dvb_subtitle_decoder::drop_display_set() {
  if (!broken_) ++malformed_;
  broken_ = true;
  in_display_set_ = false;
}

void dvb_subtitle_decoder::finish() {
  if (in_display_set_ && !broken_) end_display_set();
  if (showing_ && shown_until_ != kNoTimeOut) events_.push_back({display_event::kind::end, shown_until_, {}});
  showing_ = false;
}

std::vector<display_event> dvb_subtitle_decoder::take_events() {
  std::vector<display_event> out;
  out.swap(events_);
  return out;
}
