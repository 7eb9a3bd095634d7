// The fixed headers of the program stream: the pack header template and the system header of the
// first video pack (ISO/IEC 13818-1, 2.5.3.3 and 2.5.3.5).
#include <gtest/gtest.h>

#include <cstring>

#include "fed_stream.h"
#include "mux/pack_header.h"
#include "mux/system_header.h"

namespace quorix_test {
namespace {

TEST(PackHeader, TemplateHasStartCodeZeroScrMuxRateAndNoStuffing) {
  pack_buffer pack;
  std::memset(pack.bytes, 0xEE, sizeof pack.bytes);
  pack.cursor = 700;
  pack.length = 5;
  init_pack_header(pack);
  // SCR 0: '01', markers after bits 32..30, 29..15 and 14..0, extension 0 and its marker;
  // program_mux_rate 25200 (50-byte units: 1,260,000 bytes/s) and two markers; stuffing length 0.
  EXPECT_EQ(hex(pack.bytes, 14), "00 00 01 BA 44 00 04 00 04 01 01 89 C3 00");
  EXPECT_EQ(pack.bytes[14], 0xEE);  // nothing beyond the header
  EXPECT_EQ(pack.cursor, 14);
  EXPECT_EQ(pack.length, 2048);
  EXPECT_NEAR(kPackTime, 2048 * 90000.0 / (25200 * 50), 1e-12);
}

TEST(SystemHeader, VideoOnly) {
  system_header h;
  begin_system_header(h, 1);
  ASSERT_EQ(h.length, 15);
  // header_length 9; rate_bound 25200 between markers; audio_bound 0, fixed 0, CSPS 0; audio and
  // video lock, marker, video_bound 1; no packet rate restriction, reserved; then E0 with
  // P-STD_buffer_bound_scale 1 and size bound 512 (512 KiB).
  EXPECT_EQ(hex(h.bytes, 15), "00 00 01 BB 00 09 80 C4 E1 00 E1 7F E0 E2 00");
}

TEST(SystemHeader, VideoAndTwoAudioStreams) {
  system_header h;
  begin_system_header(h, 3);
  add_audio_entry(h, 0xBD);
  add_audio_entry(h, 0xC0);
  ASSERT_EQ(h.length, 21);
  // header_length 15, audio_bound 2; audio entries: scale 0, size bound 64 (8 KiB).
  EXPECT_EQ(hex(h.bytes, 21), "00 00 01 BB 00 0F 80 C4 E1 08 E1 7F E0 E2 00 BD C0 40 C0 C0 40");
}

// Two AC-3 streams are two sub-streams of private stream 1: one entry, two audio streams, and a
// buffer bound of both streams' parts (2 x 64 x 128 bytes).
TEST(SystemHeader, PrivateStream1IsListedOnce) {
  system_header h;
  begin_system_header(h, 4);
  add_audio_entry(h, 0xBD);
  add_audio_entry(h, 0xC0);
  add_audio_entry(h, 0xBD);
  ASSERT_EQ(h.length, 21);
  EXPECT_EQ(hex(h.bytes, 21), "00 00 01 BB 00 0F 80 C4 E1 0C E1 7F E0 E2 00 BD C0 80 C0 C0 40");
}

TEST(SystemHeader, TenStreamsFitTheCapacity) {
  system_header h;
  begin_system_header(h, 10);
  for (int i = 0; i < 9; ++i) add_audio_entry(h, static_cast<uint8_t>(0xC0 + i));
  ASSERT_EQ(h.length, 42);
  ASSERT_LE(h.length, kSystemHeaderCapacity);
  EXPECT_EQ(h.bytes[4] * 256 + h.bytes[5], 36);  // header_length: bytes after the field
  EXPECT_EQ(h.bytes[9], 9 << 2);                 // audio_bound 9
  EXPECT_EQ(hex(h.bytes + 39, 3), "C8 C0 40");
}

}  // namespace
}  // namespace quorix_test
