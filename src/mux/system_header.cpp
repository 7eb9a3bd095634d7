#include "mux/system_header.h"

#include "index/bit_writer.h"
#include "index/stream_ids.h"
#include "mux/pack_header.h"

namespace {
constexpr int kHeaderLengthFieldEnd = 6;  // start code and header_length
constexpr uint32_t kRateBound = kProgramMuxRate;
constexpr uint32_t kNotFixedRate = 0;           // fixed_flag
constexpr uint32_t kNotConstrained = 0;         // CSPS_flag
constexpr uint32_t kLocked = 1;                 // system_audio_lock_flag, system_video_lock_flag
constexpr uint32_t kVideoBound = 1;
constexpr uint32_t kNoPacketRateRestriction = 0;
constexpr uint32_t kReservedBits = 0x7F;
constexpr uint32_t kEntryMarkerBits = 0x3;  // '11' after each stream_id

// The whole header from its fields, header_length counting the entries given.
void write_header(system_header& header) {
  bit_writer w(header.bytes);
  const int length = kSystemHeaderFixedSize + kSystemHeaderEntrySize * header.entry_count;
  w.put(stream_id::start_code_prefix, 24);
  w.put(stream_id::system_header, 8);
  w.put(static_cast<uint32_t>(length - kHeaderLengthFieldEnd), 16);  // header_length
  w.marker();
  w.put(kRateBound, 22);
  w.marker();
  w.put(static_cast<uint32_t>(header.audio_bound), 6);
  w.put(kNotFixedRate, 1);
  w.put(kNotConstrained, 1);
  w.put(kLocked, 1);
  w.put(kLocked, 1);
  w.marker();
  w.put(kVideoBound, 5);
  w.put(kNoPacketRateRestriction, 1);
  w.put(kReservedBits, 7);
  for (int i = 0; i < header.entry_count; ++i) {
    const system_header_entry& entry = header.entries[i];
    w.put(entry.stream_id, 8);
    w.put(kEntryMarkerBits, 2);
    w.put(entry.bound.scale, 1);
    w.put(entry.bound.size, 13);
  }
  header.length = w.bytes_written();
}
}  // namespace

void build_system_header(system_header& header, int audio_bound, const system_header_entry* entries, int count) {
  header.audio_bound = audio_bound;
  header.entry_count = 0;
  for (int i = 0; i < count && i < kSystemHeaderMaxEntries; ++i) header.entries[header.entry_count++] = entries[i];
  write_header(header);
}

void begin_system_header(system_header& header, int stream_count) {
  const system_header_entry video{stream_id::video_first, kVideoBufferBound};
  build_system_header(header, stream_count - 1, &video, 1);
}

// A stream id is listed once: the AC-3 streams, sub-streams of private stream 1, share its entry,
// and so its one decoder buffer, which grows by an audio stream's buffer for each of them.
namespace {
void add_entry(system_header& header, uint8_t stream_id, pstd_buffer_bound bound) {
  for (int i = 0; i < header.entry_count; ++i) {
    if (header.entries[i].stream_id != stream_id) continue;
    header.entries[i].bound.size += bound.size;
    write_header(header);
    return;
  }
  if (header.entry_count == kSystemHeaderMaxEntries) return;
  header.entries[header.entry_count++] = {stream_id, bound};
  write_header(header);
}
}  // namespace

void add_audio_entry(system_header& header, uint8_t stream_id) { add_entry(header, stream_id, kAudioBufferBound); }

void add_subpicture_entry(system_header& header) {
  if (header.audio_bound > 0) --header.audio_bound;
  add_entry(header, stream_id::private_stream_1, kSubpictureBufferBound);
}
