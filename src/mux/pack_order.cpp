#include "mux/pack_order.h"

#include <algorithm>

#include "index/header_fields.h"
#include "mux/navigation_pack.h"
#include "mux/system_header.h"

namespace {
// Bytes of a packet that the decoder model may count beyond its payload (an AC-3 sub-stream
// header), kept free when a first packet is cut to the room there is.
constexpr int64_t kOpeningRoomMargin = 8;
}  // namespace

std::vector<pack_scheduler::stream_limits> decoder_limits(const std::vector<std::unique_ptr<CStream>>& channels,
                                                          bool dvd) {
  std::vector<pack_scheduler::stream_limits> limits;
  limits.push_back({dvd ? kDvdVideoBufferBound.bytes() : kVideoBufferBound.bytes(), kVideoSendAheadTicks});
  const auto is_ac3 = [](const std::unique_ptr<CStream>& channel) {
    return channel->coding() == stream_coding::ac3;
  };
  const int32_t ac3_streams = static_cast<int32_t>(std::count_if(channels.begin() + 1, channels.end(), is_ac3));
  for (size_t i = 1; i < channels.size(); ++i) {
    const bool ac3 = is_ac3(channels[i]);
    // The AC-3 sub-streams share private stream 1's buffer: each keeps to its part, so that
    // together they never overflow it (the ordinary system header declares one part per stream).
    int32_t size = kAudioBufferBound.bytes();
    if (dvd) size = ac3 ? kDvdPrivateStream1BufferBound.bytes() / ac3_streams : kDvdMpegAudioBufferBound.bytes();
    limits.push_back({size, kAudioSendAheadTicks});
  }
  return limits;
}

pack_order::pack_order(mux_streams& streams, std::vector<pack_buffer>& packs,
                       const std::vector<pack_scheduler::stream_limits>& limits)
    : streams_(streams),
      packs_(packs),
      scheduler_(limits, packs[kVideoIndex].scr),
      offered_(packs.size(), nullptr),
      closed_(packs.size(), false),
      tail_left_(packs.size(), 0),
      in_tail_(packs.size(), false),
      unfilled_(packs.size(), false) {}

bool pack_order::at_sequence_header() const { return packs_[kVideoIndex].unit_kind == unit_sequence_header; }

bool pack_order::all_closed() const {
  for (size_t i = 1; i < closed_.size(); ++i) {
    if (!closed_[i]) return false;
  }
  return true;
}

void pack_order::begin_closing() {
  closing_ = true;
  for (size_t i = 0; i < closed_.size(); ++i) {
    closed_[i] = false;
    in_tail_[i] = false;
  }
}

void pack_order::open_next() {
  closing_ = false;
  opening_ = kVideoIndex;
}

// Stream i's pending pack may go now. While a file opens, only the stream whose turn it is: its
// first pack is cut to what its buffer takes, so the opening costs a pack time per stream.
bool pack_order::may_send(size_t i) const {
  if (closing_) return i != kVideoIndex && !closed_[i];
  if (opening_ < closed_.size()) return i == opening_;
  return true;
}

// Every audio stream's frame in progress goes into the file that ends: after its pending pack,
// the rest of the frame in tail packs; then the stream's next pack is filled, beginning at a
// frame, for the next file.
void pack_order::refill_closing(size_t i) {
  audio_packer& audio = streams_.audio_stream(i);
  if (!in_tail_[i]) tail_left_[i] = audio.bytes_to_frame_end();
  if (tail_left_[i] > 0) {
    audio.fill_audio_tail(packs_[i], tail_left_[i]);
    in_tail_[i] = true;
    return;
  }
  closed_[i] = true;
  in_tail_[i] = false;
  unfilled_[i] = true;
}

// In a file after a split, the audio stream whose turn it is fills its first pack with what its
// decoder buffer can take now, so that the streams begin the file one after the other at once.
void pack_order::fill_opening() {
  const size_t i = opening_;
  if (closing_ || i == kVideoIndex || i >= packs_.size() || !unfilled_[i]) return;
  const decoder_buffer& buffer = scheduler_.buffer(static_cast<int>(i));
  const int64_t room = buffer.size() - buffer.held(scheduler_.clock()) - kOpeningRoomMargin;
  streams_.audio_stream(i).fill_first_pack(packs_[i], static_cast<int32_t>(room > 0 ? room : 0));
  unfilled_[i] = false;
}

pack_order::step pack_order::next(bool with_navigation) {
  fill_opening();
  for (size_t i = 0; i < packs_.size(); ++i) offered_[i] = may_send(i) ? &packs_[i].load : nullptr;
  // The packs that close a file and those that open the next go as soon as they fit: the streams
  // that wait for them have only the little their buffers hold.
  const bool at_once = closing_ || opening_ < packs_.size();
  const pack_scheduler::choice chosen = scheduler_.choose(offered_, at_once);
  step s;
  s.stream = static_cast<size_t>(chosen.stream);
  s.scr = chosen.scr;
  if (with_navigation && s.stream == kVideoIndex && packs_[kVideoIndex].unit_kind == unit_sequence_header) {
    s.navigation = true;
    s.navigation_scr = s.scr;
    scheduler_.sent(-1, nullptr, s.scr);
    s.scr = scheduler_.clock();
  }
  return s;
}

bool pack_order::written(const step& chosen) {
  pack_buffer& pack = packs_[chosen.stream];
  const bool late = scheduler_.sent(static_cast<int>(chosen.stream), &pack.load, chosen.scr);
  if (chosen.stream == opening_) ++opening_;
  if (closing_) {
    refill_closing(chosen.stream);
  } else {
    streams_.stream(chosen.stream).fill_pack(pack);
  }
  return late;
}
