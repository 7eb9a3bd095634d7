#pragma once
// Hand-built PES streams and a channel that receives them from memory: its byte supply moves the
// bytes into the channel's buffer as the receiving loop would, so the real scanner indexes them.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "input/cstream.h"
#include "mux/audio_packer.h"
#include "mux/pack_buffer.h"
#include "mux/video_packer.h"

namespace quorix_test {

using bytes = std::vector<uint8_t>;

// n bytes without zeros (so no start code) and without an MPEG audio frame start.
bytes filler(size_t n, uint8_t seed);
// A video access unit: the start code 00 00 01 code, then filler up to size bytes.
bytes video_unit(uint8_t code, size_t size, uint8_t seed);
// A PES packet with the given payload; PES_packet_length 0 (unbounded) when it does not fit.
bytes pes_packet(uint8_t sid, std::optional<uint64_t> pts, const bytes& payload);
// A PES packet with PTS and DTS (PTS_DTS_flags '11').
bytes pes_packet_with_dts(uint8_t sid, uint64_t pts, uint64_t dts, const bytes& payload);
// A PES header with a PTS that declares declared_length, followed by only `payload`.
bytes pes_header_only(uint8_t sid, uint64_t pts, int declared_length, const bytes& payload);

// MPEG audio payload: `junk` bytes (0x11), then frames of MPEG-1 layer II at 192 kbit/s and
// 48 kHz (576 bytes, header FF FD A4 00, then filler), the last one cut at size bytes.
bytes mpeg_audio_payload(size_t size, size_t junk, uint8_t seed);

struct timed_payload {
  bytes payload;
  uint64_t pts;
};
// One audio PES packet per payload, then a header that declares 9000 bytes (only 100 follow), so
// the scanner indexes the last payload and then waits.
bytes audio_pes_stream(uint8_t sid, const std::vector<timed_payload>& units);

bytes slice(const bytes& from, size_t begin, size_t end);
bytes join(std::initializer_list<bytes> parts);
void append(bytes& to, const bytes& from);
std::string hex(const uint8_t* p, size_t n);

// The 33-bit value of a five-byte PTS field ('0010' prefix and marker bits checked separately).
uint64_t read_pts(const uint8_t* field);
bool pts_markers_ok(const uint8_t* field);

// A PES packet as found in a pack or an output chunk.
struct pes_view {
  bool start_code = false;  // 00 00 01 at the start
  uint8_t sid = 0;
  int length = 0;           // PES_packet_length
  uint8_t flags1 = 0, flags2 = 0, header_data_length = 0;
  std::optional<uint64_t> pts;
  std::optional<uint64_t> dts;
  bool pts_field_ok = true;
  bytes payload;            // after the header, up to the end of the given bytes
};
pes_view parse_pes(const uint8_t* p, size_t available);

// An empty pack as the multiplexer prepares it, its bytes set to 0xEE first so that bytes the
// filling leaves alone show.
pack_buffer fresh_pack();
pack_buffer filled_pack(stream_packer& packer, int system_header_bytes = 0);

// The channel's byte supply, as the receiving loop is a recording's: whenever a read waits, what
// was handed over goes into the buffer, on the reader's own thread; with nothing handed over, one
// 0xFF byte per period, so that waits keep getting data, yet no unit is completed by it.
class fed_stream : public byte_supply {
 public:
  // Hands over `initial` and opens the channel (which waits for the first unit).
  fed_stream(stream_kind kind, bytes initial);
  ~fed_stream();
  fed_stream(const fed_stream&) = delete;
  fed_stream& operator=(const fed_stream&) = delete;

  void feed(const bytes& more);
  CStream& stream() { return *stream_; }
  // The multiplexer's side of the channel, made at the first call: one or the other per stream.
  video_packer& video();
  audio_packer& audio();
  // Waits until the scanner has indexed n units (it indexes a unit once the next header is in).
  void wait_for_units(int n);

  void pump(wait_clock::time_point until) override;

 private:
  CBuffer* buffer_;
  bytes pending_;
  size_t next_ = 0;  // of pending_, the first byte not yet written
  wait_clock::time_point next_trickle_;
  std::unique_ptr<CStream> stream_;
  std::unique_ptr<video_packer> video_;
  std::unique_ptr<audio_packer> audio_;
};

}  // namespace quorix_test
