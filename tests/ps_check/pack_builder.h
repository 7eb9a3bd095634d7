// Builds program stream packs and PES packets byte by byte for the tests,
// written apart from the checker so the two cannot share a mistake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace psc_test {

using ByteVec = std::vector<std::uint8_t>;

inline constexpr std::size_t kPack = 2048;
inline constexpr std::uint8_t kVideo = 0xE0;
inline constexpr std::uint8_t kAudio = 0xC0;
inline constexpr std::uint8_t kAc3 = 0xBD;
inline constexpr std::uint64_t kScrStep = 147;  // a little over 2048 bytes' time

ByteVec scr_field(std::uint64_t base, std::uint32_t extension = 0);
ByteVec pts_field(std::uint64_t pts, std::uint8_t prefix = 0x2);

struct PackPlan {
  std::uint64_t scr = 0;
  std::uint32_t scr_extension = 0;
  std::vector<std::uint8_t> system_header_streams;  // empty: no system header
  // The 2 bytes after a stream's id in the system header ('11', scale, size bound), instead of
  // the recorder's e2 00 (video) and c0 40 (audio).
  std::map<std::uint8_t, ByteVec> buffer_bounds;
  std::uint8_t stream_id = kVideo;
  std::optional<std::uint64_t> pts;
  std::optional<std::uint64_t> dts;  // with pts only
  bool aligned = false;        // PES flags byte 0x84 instead of 0x80
  bool sequence_header = false;  // payload begins 00 00 01 b3
  std::optional<ByteVec> substream_header;  // AC-3: instead of 80 02 00 01
  std::optional<ByteVec> payload;  // instead of filler; shorter than the room: a padding packet follows
};

struct BuiltPack {
  ByteVec bytes;    // exactly 2048
  ByteVec payload;  // the elementary stream bytes inside
};

BuiltPack build(const PackPlan& plan);
ByteVec build_pack(const PackPlan& plan);

// A first pack: system header for video, c0 and bd; sequence header.
PackPlan first_video_pack(std::uint64_t scr);
PackPlan audio_pack(std::uint64_t scr, std::uint8_t id, std::uint64_t pts);
PackPlan plain_video_pack(std::uint64_t scr);  // no PTS, no sequence header

// video(seq) c0 bd video: a small recording without defects.
std::vector<PackPlan> valid_recording_plans();
ByteVec join(const std::vector<PackPlan>& plans);

// A PES packet as in a --pes file: 0x80 flags, PTS if given, `payload` bytes.
ByteVec pes_packet(std::uint8_t id, std::optional<std::uint64_t> pts, std::size_t payload);

void append(ByteVec& to, const ByteVec& more);

// MPEG-2 video headers (ISO/IEC 13818-2): a sequence header of 720x576 at 25 frames/s, a group
// of pictures header, a picture header (type 1 I, 2 P, 3 B), and filler bytes without a start code.
ByteVec sequence_header_bytes();
ByteVec gop_header_bytes();
ByteVec picture_header_bytes(unsigned temporal_reference, unsigned type);
ByteVec filler_bytes(std::size_t count, std::uint8_t seed = 0);

}  // namespace psc_test
