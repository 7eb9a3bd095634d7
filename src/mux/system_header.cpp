#include "mux/system_header.h"

#include <cstring>

namespace {
constexpr uint8_t kSystemHeaderStart[] = {0x00, 0x00, 0x01, 0xBB};
constexpr int kHeaderLengthFieldEnd = 6;  // start code and header_length
// marker, rate_bound 25200, marker
constexpr uint8_t kRateBound[] = {0x80, 0xC4, 0xE1};
// system_audio_lock_flag, system_video_lock_flag, marker, video_bound 1
constexpr uint8_t kLockFlagsAndVideoBound = 0xE1;
// packet_rate_restriction_flag 0 and reserved bits
constexpr uint8_t kReservedByte = 0x7F;
// stream 0xE0, P-STD buffer bound scale 1, size bound 512 (x 1024 bytes)
constexpr uint8_t kVideoEntry[] = {0xE0, 0xE2, 0x00};
// P-STD buffer bound scale 0, size bound 64 (x 128 bytes)
constexpr uint8_t kAudioBufferBound[] = {0xC0, 0x40};
constexpr int kAudioBoundShift = 2;
}  // namespace

namespace {
// header_length: the bytes after the field, for the entries written so far.
void set_header_length(system_header& header) {
  int header_length = header.length - kHeaderLengthFieldEnd;
  header.bytes[4] = static_cast<uint8_t>(header_length >> 8);
  header.bytes[5] = static_cast<uint8_t>(header_length);
}
}  // namespace

void begin_system_header(system_header& header, int stream_count) {
  uint8_t* p = header.bytes;
  std::memcpy(p, kSystemHeaderStart, sizeof kSystemHeaderStart);
  std::memcpy(p + 6, kRateBound, sizeof kRateBound);
  p[9] = static_cast<uint8_t>((stream_count - 1) << kAudioBoundShift);  // audio_bound, fixed 0, CSPS 0
  p[10] = kLockFlagsAndVideoBound;
  p[11] = kReservedByte;
  std::memcpy(p + 12, kVideoEntry, sizeof kVideoEntry);
  header.length = kSystemHeaderFixedSize + kSystemHeaderEntrySize;
  set_header_length(header);
}

// A stream id is listed once: the AC-3 streams, sub-streams of private stream 1, share its entry.
void add_audio_entry(system_header& header, uint8_t stream_id) {
  for (int at = kSystemHeaderFixedSize; at < header.length; at += kSystemHeaderEntrySize) {
    if (header.bytes[at] == stream_id) return;
  }
  uint8_t* p = header.bytes + header.length;
  p[0] = stream_id;
  std::memcpy(p + 1, kAudioBufferBound, sizeof kAudioBufferBound);
  header.length += kSystemHeaderEntrySize;
  set_header_length(header);
}
