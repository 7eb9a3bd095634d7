#include "mux/pack_order.h"

#include <algorithm>

#include "index/header_fields.h"
#include "mux/navigation_pack.h"
#include "mux/system_header.h"

namespace {
// Bytes of a packet that the decoder model may count beyond its payload (an AC-3 sub-stream
// header), kept free when a first packet is cut to the room there is.
constexpr int64_t kOpeningRoomMargin = 8;
// Before its time a sub-picture unit takes the packs it needs and the decoder's lead.
constexpr double kSubpictureDueMargin = 9000;
// Whole frames each audio stream opens a file with, one pack after the other where a frame is
// longer than a packet: a decoder finds a stream by frames that follow each other.
constexpr int kOpeningFrames = 2;
// Packs that carry two of the longest frames (AC-3, 3840 bytes): a stream whose frames cannot be
// followed (damaged bytes) keeps the turn no longer than that.
constexpr int kMaxOpeningPacks = 4;

bool carries_ac3(const mux_stream& stream) { return stream.packer->coding() == stream_coding::ac3; }
bool carries_subpictures(const mux_stream& stream) { return stream.packer->coding() == stream_coding::dvb_subtitles; }
bool holds_pack(const mux_stream& stream) { return stream.packer == nullptr || stream.packer->holds_pack(); }
}  // namespace

void set_decoder_limits(mux_streams& streams, bool dvd) {
  streams[kVideoIndex].buffer = decoder_buffer(dvd ? kDvdVideoBufferBound.bytes() : kVideoBufferBound.bytes());
  streams[kVideoIndex].send_ahead = kVideoSendAheadTicks;
  const int32_t ac3_streams = static_cast<int32_t>(std::count_if(streams.begin() + 1, streams.end(), carries_ac3));
  for (size_t i = 1; i < streams.size(); ++i) {
    const bool ac3 = carries_ac3(streams[i]);
    // The AC-3 sub-streams share private stream 1's buffer: each keeps to its part, so that
    // together they never overflow it (the ordinary system header declares one part per stream).
    int32_t size = kAudioBufferBound.bytes();
    if (dvd) size = ac3 ? kDvdPrivateStream1BufferBound.bytes() / ac3_streams : kDvdMpegAudioBufferBound.bytes();
    if (carries_subpictures(streams[i])) size = kSubpictureBufferBound.bytes();
    streams[i].buffer = decoder_buffer(size);
    streams[i].send_ahead = kAudioSendAheadTicks;
  }
}

pack_order::pack_order(mux_streams& streams) : streams_(streams), clock_(streams[kVideoIndex].pack.scr) {}

bool pack_order::at_sequence_header() const {
  return streams_[kVideoIndex].pack.unit_kind == unit_sequence_header;
}

bool pack_order::all_closed() const {
  return std::all_of(streams_.begin() + 1, streams_.end(), [](const mux_stream& s) { return s.closed; });
}

void pack_order::begin_closing() {
  closing_ = true;
  for (mux_stream& stream : streams_) {
    stream.closed = false;
    stream.in_tail = false;
  }
}

void pack_order::open_next() {
  closing_ = false;
  opening_ = kVideoIndex;
  for (mux_stream& stream : streams_) stream.opening_units = stream.opening_packs = 0;
}

// The stream whose turn it is goes on with its next pack while that continues a frame begun in
// its turn, until it has sent kOpeningFrames whole, as long as its buffer takes the pack now.
// frame_open: the packs sent end inside a frame, which the pending pack continues.
bool pack_order::keeps_turn(const mux_stream& stream, bool frame_open) const {
  const int whole = stream.opening_units - (frame_open ? 1 : 0);
  return frame_open && whole < kOpeningFrames && stream.opening_packs < kMaxOpeningPacks &&
         stream.buffer.room_at(clock_, stream.pack.load.payload) <= clock_;
}

// Stream i's pending pack may go now. While a file opens, only the stream whose turn it is: its
// first pack is cut to what its buffer takes, so the opening costs a pack time per stream.
bool pack_order::may_send(size_t i) const {
  if (closing_) return i != kVideoIndex && !streams_[i].closed;
  if (opening_ < streams_.size()) return i == opening_;
  return true;
}

// Every other stream's frame in progress goes into the file that ends: after its pending pack,
// the rest of the frame in tail packs; then the stream's next pack is filled, beginning at a
// frame, for the next file.
void pack_order::refill_closing(mux_stream& stream) {
  if (!stream.in_tail) stream.tail_left = stream.packer->bytes_to_frame_end();
  if (stream.tail_left > 0) {
    stream.packer->fill_tail(stream.pack, stream.tail_left);
    stream.in_tail = true;
    return;
  }
  stream.closed = true;
  stream.in_tail = false;
  stream.unfilled = true;
}

// In a file after a split, the stream whose turn it is fills its first pack with what its
// decoder buffer can take now, so that the streams begin the file one after the other at once.
void pack_order::fill_opening() {
  const size_t i = opening_;
  if (closing_ || i == kVideoIndex || i >= streams_.size() || !streams_[i].unfilled) return;
  mux_stream& stream = streams_[i];
  const int64_t room = stream.buffer.size() - stream.buffer.held(clock_) - kOpeningRoomMargin;
  stream.packer->fill_first_pack(stream.pack, static_cast<int32_t>(room > 0 ? room : 0));
  stream.unfilled = false;
}

// A unit whose display has not ended yet holds the multiplex where it is due, so that it is not
// sent late once its end comes.
void pack_order::await_due_unit(mux_stream& stream) {
  if (opening_ < streams_.size()) return;
  const std::optional<double> due = stream.packer->awaited();
  if (due && clock_ + kSubpictureDueMargin >= *due) stream.packer->await_unit(stream.pack);
}

// A stream that held no pack (subtitles between displays) takes what came since. While it holds
// none it has nothing to complete in a file that ends, and nothing to open the next one with.
void pack_order::take_idle() {
  for (mux_stream& stream : streams_) {
    if (holds_pack(stream)) continue;
    if (closing_) {
      stream.closed = true;
      stream.unfilled = true;
    } else if (!stream.unfilled) {
      stream.packer->fill_pack(stream.pack);
      await_due_unit(stream);
    }
  }
  fill_opening();
  while (!closing_ && opening_ > kVideoIndex && opening_ < streams_.size() && !holds_pack(streams_[opening_])) {
    streams_[opening_].unfilled = false;
    ++opening_;
    fill_opening();
  }
}

pack_order::step pack_order::next(bool with_navigation) {
  take_idle();
  for (size_t i = 0; i < streams_.size(); ++i) streams_[i].offered = may_send(i) && holds_pack(streams_[i]);
  // The packs that close a file and those that open the next go as soon as they fit: the streams
  // that wait for them have only the little their buffers hold.
  const bool at_once = closing_ || opening_ < streams_.size();
  const pack_choice chosen = choose_pack(streams_, clock_, at_once);
  step s;
  s.stream = static_cast<size_t>(chosen.stream);
  s.scr = chosen.scr;
  if (with_navigation && s.stream == kVideoIndex && at_sequence_header()) {
    s.navigation = true;
    s.navigation_scr = s.scr;
    clock_ = clock_after(clock_, s.scr);
    s.scr = clock_;
  }
  return s;
}

bool pack_order::sent(const step& chosen) {
  const bool late = enter_decoder_buffer(streams_[chosen.stream], chosen.scr);
  clock_ = clock_after(clock_, chosen.scr);
  if (chosen.stream == opening_) {
    streams_[opening_].opening_units += streams_[opening_].packer->units_in_last_pack();
    ++streams_[opening_].opening_packs;
  }
  return late;
}

void pack_order::refill(const step& chosen) {
  mux_stream& stream = streams_[chosen.stream];
  if (closing_) {
    refill_closing(stream);
    return;
  }
  const bool frame_open = stream.packer->bytes_to_frame_end() > 0;
  stream.packer->fill_pack(stream.pack);
  if (chosen.stream != opening_) return;
  if (chosen.stream == kVideoIndex || !keeps_turn(stream, frame_open)) ++opening_;
}
