// The path from received streams to the separate-stream outputs: up to three channels over fed
// buffers, each drained as the output loop does, with write_pes ("-pes", control byte bit 0
// clear: the channels detect their kind, MPEG audio ids are renumbered) or write_raw_audio
// ("-raw", bit 0 set: audio channels). Every chunk must carry the stream's bytes as received.
#include <cstring>
#include <memory>
#include <vector>

#include "base/fatal_error.h"
#include "fuzz_input.h"
#include "index/header_fields.h"
#include "index/stream_ids.h"
#include "input/cstream.h"
#include "streams/pes_writer.h"
#include "streams/raw_audio_writer.h"
#include "pack_check.h"

namespace {
constexpr uint8_t kRawBit = 0x01;

struct series {
  std::unique_ptr<CStream> channel;
  fuzz::input received;
  std::unique_ptr<series_writer> writer;
};

// The most an audio chunk takes from the packet after its unit: the rest of its last frame.
constexpr int32_t kMaxFrameRest = 8192;

// The received bytes [from, from + n) are those at `bytes`.
bool received_at(const series& s, stream_pos from, const uint8_t* bytes, int32_t n) {
  return from >= 0 && from + n <= static_cast<stream_pos>(s.received.size()) &&
         std::memcmp(bytes, s.received.data() + from, static_cast<size_t>(n)) == 0;
}

// The payload of a chunk that ends at the channel's read position is the received bytes before it;
// an audio chunk may end with the rest of its last frame, taken from the start of the payload of
// the PES packet that follows (its header begins at the read position).
void check_payload(const series& s, const uint8_t* payload, int32_t n) {
  const stream_pos end = s.writer->cursor().position();
  // (A chunk that carries the rest of a frame may be longer than the stream up to the read position.)
  fuzz::require(n >= 0 && end <= static_cast<stream_pos>(s.received.size()), "chunk outside the stream", end, n);
  if (received_at(s, end - n, payload, n)) return;
  const stream_pos next_header = end;
  const bool header_follows = next_header + kPesFixedHeaderSize <= static_cast<stream_pos>(s.received.size()) &&
                              s.received[next_header] == 0 && s.received[next_header + 1] == 0 &&
                              s.received[next_header + 2] == 1;
  if (header_follows) {
    const stream_pos next_payload = next_header + kPesFixedHeaderSize + s.received[next_header + kPesHeaderDataLengthOffset];
    for (int32_t rest = 1; rest <= kMaxFrameRest && rest <= n; ++rest) {
      const int32_t own = n - rest;
      if (received_at(s, end - own, payload, own) && received_at(s, next_payload, payload + own, rest)) return;
    }
  }
  fuzz::violation("chunk differs from the received bytes", end, n);
}

// One cycle of the output loop for one stream; false once its scanner has ended and all is written.
bool drain(series& s, bool raw, std::vector<uint8_t>& chunk) {
  // All bytes are there: the scan fills the list, or indexes the rest.
  s.channel->list().scan();
  const bool last = s.channel->list().scanner_ended();
  for (;;) {
    const int32_t n = s.writer->write_chunk(chunk.data());
    if (n == 0) return !last;
    fuzz::require(n <= static_cast<int32_t>(chunk.size()), "chunk larger than the output buffer", n);
    if (raw) {
      check_payload(s, chunk.data(), n);
    } else {
      fuzz::check_pes_chunk(chunk.data(), n, s.writer->stream_id());
      const int header = kPesFixedHeaderSize + chunk[kPesHeaderDataLengthOffset];
      check_payload(s, chunk.data() + header, n - header);
    }
  }
}

void run(const fuzz::split_input& in, std::vector<series>& all) {
  const bool raw = in.control & kRawBit;
  uint8_t next_audio_id = stream_id::mpeg_audio_first;
  for (const fuzz::input& received : in.streams) {
    all.push_back(series{fuzz::fed_channel(raw ? stream_kind::audio : stream_kind::detect, received), received, nullptr});
    series& s = all.back();
    CStream& channel = *s.channel;
    if (raw) {
      s.writer = std::make_unique<raw_audio_writer>(channel);
    } else {
      s.writer = std::make_unique<pes_writer>(channel);
    }
    if (!raw && channel.coding() == stream_coding::mpeg_audio) s.writer->set_stream_id(next_audio_id++);
  }
  std::vector<uint8_t> chunk(kMaxSeriesChunk);
  for (bool more = true; more;) {
    more = false;
    for (series& s : all) more = drain(s, raw, chunk) || more;
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::prepare();
  const fuzz::split_input in = fuzz::split({data, size});
  std::vector<series> all;
  try {
    run(in, all);
  } catch (const fatal_condition&) {
    // a fatal condition ends the input; the channels go below
  }
  return 0;
}
