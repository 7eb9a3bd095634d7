// The whole path from received streams to program stream packs: one video and up to two audio
// channels over fed buffers, indexed by their scanners, their packs filled, ordered and timed by
// the multiplexer's decoder buffer model as the recorder does. The control byte's low three bits
// stop the run at that many sequence headers (0: never) with the audio frames completed as at an
// orderly end; bit 3 changes files at every other sequence header.
// Checked for any input: every pack a whole pack of packets, SCRs rising by at least a pack time,
// no decoder buffer ever above its size, a file change that ends. A unit that reaches its decoder
// late is not a fault here: time stamps that make no sense can ask for more than the mux rate,
// which the recorder only warns about.
#include <cstring>
#include <memory>
#include <vector>

#include "base/fatal_error.h"
#include "fuzz_input.h"
#include "index/header_fields.h"
#include "index/pes_header.h"
#include "index/stream_ids.h"
#include "input/cstream.h"
#include "mux/mux_start.h"
#include "mux/mux_stream.h"
#include "mux/pack_header.h"
#include "mux/pack_order.h"
#include "mux/timing.h"
#include "pack_check.h"

namespace {
constexpr uint8_t kStopMask = 0x07;
constexpr uint8_t kFileChangeBit = 0x08;
// A file change writes, per audio stream, its pending pack, the rest of a header, then at most the
// largest frame (AC-3, 3840 bytes) in packs of at least 2000 payload bytes.
constexpr int64_t kMaxClosingPacksPerStream = 4;

using channel_list = std::vector<std::unique_ptr<CStream>>;

struct mux_state {
  channel_list& channels;
  mux_streams streams;
  std::vector<int> filled_from;  // where each pending pack's packets begin (after a system header)
  double last_scr = -kPackTime;
  int64_t packs_written = 0;
  int64_t pack_limit = 0;  // far more than the input can fill: more means filling runs away
  int64_t packs_in_file = 0;
  teletext_tracks tracks;  // teletext is not packed: its channels are only held
};

// The stream id in the packs: the video is always the first video stream, whatever it was received as.
uint8_t pack_sid(const mux_state& m, size_t i) {
  return i == kVideoIndex ? stream_id::video_first : m.streams[i].packer->stream_id();
}

// What the multiplexer's output does with the chosen pack, checked: a whole pack at an SCR at
// least a pack time after the previous one; then it enters its decoder buffer, which never holds
// more than its size.
void write(mux_state& m, pack_order& order, const pack_order::step& chosen) {
  pack_buffer& pack = m.streams[chosen.stream].pack;
  fuzz::check_pack(pack, m.filled_from[chosen.stream], pack_sid(m, chosen.stream));
  fuzz::require(pack.length == kPackSize, "pack not of pack size", pack.length);
  if (chosen.navigation) {
    fuzz::require(chosen.navigation_scr >= m.last_scr + kPackTime, "SCR does not rise", chosen.navigation_scr);
    m.last_scr = chosen.navigation_scr;
  }
  fuzz::require(chosen.scr >= m.last_scr + kPackTime, "SCR does not rise", chosen.scr, m.last_scr);
  m.last_scr = chosen.scr;
  fill_pack_scr(pack.bytes, chosen.scr);
  pack.cursor = kPackHeaderSize;
  m.filled_from[chosen.stream] = kPackHeaderSize;
  ++m.packs_written;
  ++m.packs_in_file;
  fuzz::require(m.packs_written <= m.pack_limit, "packs without end", m.packs_written);
  order.sent(chosen);
  order.refill(chosen);
  const decoder_buffer& buffer = m.streams[chosen.stream].buffer;
  fuzz::require(buffer.held(chosen.scr) <= buffer.size(), "decoder buffer overflow", buffer.held(chosen.scr),
                buffer.size());
}

// The channels and their streams as the recorder opens them, every stream's first pack filled.
void start(const fuzz::split_input& in, mux_state& m) {
  const channel_opener open = [&in](int index, stream_kind kind) {
    return fuzz::fed_channel(kind, in.streams[static_cast<size_t>(index)]);
  };
  const mux_start_options options{static_cast<int>(in.streams.size()), false, nullptr, {}, {}};
  m.filled_from[kVideoIndex] = kPackHeaderSize + start_mux_streams(open, options, m.channels, m.streams, m.tracks);
}

constexpr int64_t kMaxUnendingHeaders = 40;

void run(const fuzz::split_input& in, channel_list& channels) {
  mux_state m{channels, {}, std::vector<int>(in.streams.size(), kPackHeaderSize), -kPackTime, 0, 0, 0, {}};
  for (const fuzz::input& s : in.streams) m.pack_limit += static_cast<int64_t>(s.size()) + 16;
  start(in, m);

  pack_order order(m.streams);
  const int stop_at = in.control & kStopMask;
  const bool file_changes = in.control & kFileChangeBit;
  const int64_t max_closing_packs = static_cast<int64_t>(in.streams.size() - 1) * kMaxClosingPacksPerStream;
  int sequence_headers = 0;
  bool header_counted = false;  // the video's pending sequence header pack has been counted
  bool stopping = false;
  int64_t closing_packs = 0;
  int64_t unending_headers = 0;  // sequence-header packs in a row before which no file could end
  for (;;) {
    if (order.may_end_file() && !header_counted) {
      header_counted = true;
      ++sequence_headers;
      stopping = sequence_headers == stop_at;
      if (stopping || (file_changes && sequence_headers % 2 == 0)) {
        // As the recorder: a file that nothing went into yet is the next file.
        if (m.packs_in_file == 0 && stopping) return;
        if (m.packs_in_file > 0) order.begin_closing();
        closing_packs = 0;
      }
    }
    if (order.closed()) {
      if (stopping) return;
      order.open_next();
      m.packs_in_file = 0;
    }
    const bool could_end = order.may_end_file();
    const pack_order::step chosen = order.next(false);
    if (chosen.stream == kVideoIndex && m.streams[kVideoIndex].pack.unit_kind == unit_sequence_header && !order.closing()) {
      unending_headers = could_end ? 0 : unending_headers + 1;
      fuzz::require(unending_headers <= kMaxUnendingHeaders, "no file can end any more", unending_headers);
    }
    if (order.closing()) {
      ++closing_packs;
      fuzz::require(closing_packs <= max_closing_packs, "audio tail does not end", closing_packs);
    }
    write(m, order, chosen);
    if (chosen.stream == kVideoIndex) header_counted = false;
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::prepare();
  const fuzz::split_input in = fuzz::split({data, size});
  channel_list channels;
  try {
    run(in, channels);
  } catch (const fatal_condition&) {
    // a fatal condition ends the input; the channels go below
  }
  return 0;
}
