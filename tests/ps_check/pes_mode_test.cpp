// --pes files: back-to-back PES packets of one stream up to the last byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "pack_builder.h"
#include "pes_file_check.h"
#include "problems.h"

namespace psc_test {
namespace {

struct PesResult {
  std::vector<std::string> problems;
  ps_check::PesFileStats stats;
};

// Feeds the bytes to the checker through a read callback, as if from a file named a.mpa, and
// formats the logged problems as text so tests can compare whole messages.
PesResult check_pes(const ByteVec& bytes) {
  std::size_t position = 0;
  const ps_check::ReadFunction read = [&](std::uint8_t* into, std::size_t count) {
    // A request beyond the end returns the bytes that are left, and then 0 on each later call;
    // position keeps its value between calls.
    const std::size_t n = std::min(count, bytes.size() - position);
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (n != 0) std::memcpy(into, bytes.data() + position, n);
    position += n;
    return n;
  };
  ps_check::ProblemLog log(100);
  PesResult result;
  result.stats = ps_check::check_pes_stream("a.mpa", read, log);
  for (const auto& problem : log.kept()) result.problems.push_back(ps_check::format_problem(problem));
  return result;
}

// Each packet has 14 header bytes, so the sizes are 114, 214 and 314: packets begin at bytes 0,
// 114 and 328, and the file ends at 642. The offsets in the defect messages rest on these numbers.
ByteVec three_audio_packets() {
  ByteVec bytes = pes_packet(kAudio, 18000, 100);
  append(bytes, pes_packet(kAudio, 20160, 200));
  append(bytes, pes_packet(kAudio, 22320, 300));
  return bytes;
}

TEST(PesMode, ValidFilePassesWithItsNumbers) {
  const PesResult result = check_pes(three_audio_packets());
  EXPECT_TRUE(result.problems.empty());
  EXPECT_EQ(result.stats.stream_id, kAudio);
  EXPECT_EQ(result.stats.bytes, three_audio_packets().size());
  // For a PES file, packs counts PES packets.
  EXPECT_EQ(result.stats.stream.packs, 3u);
  EXPECT_EQ(result.stats.stream.pts_count, 3u);
  EXPECT_EQ(result.stats.stream.payload_bytes, 600u);
  EXPECT_EQ(result.stats.stream.first_pts, 18000u);
  EXPECT_EQ(result.stats.stream.last_pts, 22320u);
}

TEST(PesMode, PtsWithDtsAndPacketsWithoutPtsPass) {
  ByteVec bytes = pes_packet(kVideo, std::nullopt, 50);
  // Built by hand because pes_packet writes no DTS. The length 17 is three flag and size bytes,
  // ten timestamp bytes and four payload bytes.
  ByteVec with_dts = {0x00, 0x00, 0x01, kVideo, 0x00, 3 + 10 + 4, 0x80, 0xC0, 10};
  append(with_dts, pts_field(27000, 0x3));
  append(with_dts, pts_field(23400, 0x1));
  append(with_dts, {0xAA, 0xBB, 0xCC, 0xDD});
  append(bytes, with_dts);
  const PesResult result = check_pes(bytes);
  EXPECT_EQ(result.problems.size(), 0u);
  EXPECT_EQ(result.stats.stream.packs, 2u);
  EXPECT_EQ(result.stats.stream.pts_count, 1u);
  // The first packet has no PTS, so first_pts comes from the second one, and it is the PTS and not
  // the DTS 23400.
  EXPECT_EQ(result.stats.stream.first_pts, 27000u);
  EXPECT_EQ(result.stats.stream.payload_bytes, 54u);
}

struct PesDefect {
  const char* name;
  std::function<ByteVec()> make;
  std::string expected;
};

// gtest names the case instead of dumping its bytes.
void PrintTo(const PesDefect& c, std::ostream* os) { *os << c.name; }

// Each case must lead to exactly one message. Shortening the second packet's length by one, for
// example, makes the checker look for the third at 114 + 213 = 327, where it finds the last
// payload byte, 0x55 + 199 = 0x1c after wrapping, ahead of the start code.
std::vector<PesDefect> pes_defects() {
  // Start of the second packet. Its length's low byte is at second + 5, and the last of its five
  // PTS bytes at second + 9 + 4.
  const std::size_t second = pes_packet(kAudio, 18000, 100).size();  // 114
  return {
      {"empty_file", [] { return ByteVec{}; }, "a.mpa: file holds no PES packet (0 bytes)"},
      {"garbage", [] { return ByteVec(40, 0xFF); }, "a.mpa: packet 0 (byte 0): no PES start code (ff ff ff ff)"},
      {"trailing_bytes",
       [] { auto b = three_audio_packets(); append(b, {0x00, 0x00, 0x00}); return b; },
       "a.mpa: packet 3 (byte 642): truncated PES packet header (3 bytes)"},
      {"trailing_garbage_packet",
       [] { auto b = three_audio_packets(); append(b, ByteVec(8, 0x47)); return b; },
       "a.mpa: packet 3 (byte 642): no PES start code (47 47 47 47)"},
      {"last_packet_cut_short",
       [] { auto b = three_audio_packets(); b.resize(b.size() - 10); return b; },
       "a.mpa: packet 2 (byte 328): PES packet runs past the end of the file "
       "(PES_packet_length 308, 298 bytes left)"},
      {"length_too_short_to_reach_next_start_code",
       [second] { auto b = three_audio_packets(); b[second + 5] -= 1; return b; },
       "a.mpa: packet 2 (byte 327): no PES start code (1c 00 00 01)"},
      {"other_stream_id",
       [] { auto b = pes_packet(kAudio, 18000, 10); append(b, pes_packet(0xC1, 18200, 10)); return b; },
       "a.mpa: packet 1 (byte 24): stream id differs from the file's first packet (c1, first c0)"},
      {"unbounded_length",
       [] { ByteVec b = pes_packet(kVideo, 18000, 10); b[4] = 0; b[5] = 0; return b; },
       "a.mpa: packet 0 (byte 0): PES_packet_length 0: the packet's end cannot be found"},
      {"pts_marker",
       [second] { auto b = three_audio_packets(); b[second + 9 + 4] &= 0xFE; return b; },
       "a.mpa: packet 1 (byte 114): bad PTS prefix or marker bits (21 00 01 9d 80)"},
      {"header_longer_than_packet",
       [] { auto b = pes_packet(kAudio, 18000, 2); b[8] = 40; return b; },
       "a.mpa: packet 0 (byte 0): PES header does not fit its packet (PES_packet_length 10)"},
      {"not_a_pes_stream_id",
       [] { return ByteVec{0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00}; },
       "a.mpa: packet 0 (byte 0): no PES start code (00 00 01 ba)"},
  };
}

class PesModeDefect : public testing::TestWithParam<PesDefect> {};

TEST_P(PesModeDefect, IsReportedExactly) {
  const PesResult result = check_pes(GetParam().make());
  // Has to be an ASSERT, since front() on an empty list is undefined.
  ASSERT_EQ(result.problems.size(), 1u);
  EXPECT_EQ(result.problems.front(), GetParam().expected);
}

// The case name becomes part of the test name, so names must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PesModeDefect, testing::ValuesIn(pes_defects()),
                         [](const auto& info) { return std::string(info.param.name); });

// Cuts the 642-byte file at every length from 1 to 641 and expects one problem each time; the
// empty file is a case of its own above.
TEST(PesMode, EveryTruncationIsCaught) {
  const ByteVec whole = three_audio_packets();
  // A cut at a packet boundary leaves a shorter but valid file, so 114 and 328 are skipped.
  const std::size_t ends[] = {114, 114 + 214, whole.size()};
  for (std::size_t size = 1; size < whole.size(); ++size) {
    if (std::find(std::begin(ends), std::end(ends), size) != std::end(ends)) continue;
    const ByteVec cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    // Prints the cut length on failure, as the loop would otherwise not show which one it was.
    EXPECT_EQ(check_pes(cut).problems.size(), 1u) << size;
  }
}

}  // namespace
}  // namespace psc_test
