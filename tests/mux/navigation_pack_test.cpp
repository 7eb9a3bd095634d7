// The navigation pack of the DVD-Video mode: pack header, the DVD system header, and the PCI and
// DSI packets of private stream 2 that together fill the 2048 bytes exactly.
#include <gtest/gtest.h>

#include <cstring>

#include "fed_stream.h"
#include "mux/navigation_pack.h"

namespace quorix_test {
namespace {

int be16(const uint8_t* p) { return p[0] * 256 + p[1]; }

// Index of the first non-zero byte in [from, to), or -1.
int first_nonzero(const uint8_t* bytes, int from, int to) {
  for (int i = from; i < to; ++i)
    if (bytes[i] != 0) return i;
  return -1;
}

class NavigationPack : public testing::Test {
 protected:
  void SetUp() override {
    std::memset(pack.bytes, 0xEE, sizeof pack.bytes);  // whatever a previous use left
    pack.cursor = 99;
    pack.length = 7;
    init_navigation_pack(pack);
  }
  pack_buffer pack;
};

TEST_F(NavigationPack, PackHeaderAsEveryPack) {
  EXPECT_EQ(hex(pack.bytes, 14), "00 00 01 BA 44 00 04 00 04 01 01 89 C3 00");
  EXPECT_EQ(pack.length, 2048);
}

TEST_F(NavigationPack, DvdSystemHeader) {
  // header_length 18; rate_bound 25200 between markers; audio_bound 8, fixed 0, CSPS 0; audio and
  // video lock, marker, video_bound 1; reserved; bounds for all video (B9, 232 KiB), all MPEG
  // audio (B8, 32 x 128 bytes), private stream 1 (58 KiB) and private stream 2 (2 KiB).
  EXPECT_EQ(hex(pack.bytes + 14, 24),
            "00 00 01 BB 00 12 80 C4 E1 20 E1 7F B9 E0 E8 B8 C0 20 BD E0 3A BF E0 02");
  EXPECT_EQ(6 + be16(pack.bytes + 18), 24);
  EXPECT_EQ(((pack.bytes[20] & 0x7F) << 15 | pack.bytes[21] << 7 | pack.bytes[22] >> 1), 25200);
  EXPECT_EQ(pack.bytes[23] >> 2, 8);
}

// The packets found by walking their PES_packet_length fields: where each begins, its sub-stream
// id and its length, and that the walk ends at the pack's end.
struct packet_case {
  int offset;
  int length;
  uint8_t substream;
};

TEST_F(NavigationPack, PciAndDsiFillThePackAndAreEmpty) {
  const packet_case expected[] = {{38, 980, 0x00}, {1024, 1018, 0x01}};
  int offset = 14 + 6 + be16(pack.bytes + 18);
  for (const packet_case& c : expected) {
    SCOPED_TRACE(c.offset);
    ASSERT_EQ(offset, c.offset);
    EXPECT_EQ(hex(pack.bytes + offset, 4), "00 00 01 BF");
    EXPECT_EQ(be16(pack.bytes + offset + 4), c.length);
    EXPECT_EQ(pack.bytes[offset + 6], c.substream);
    const int end = offset + 6 + c.length;
    EXPECT_EQ(first_nonzero(pack.bytes, offset + 7, end), -1) << "left for the authoring tool";
    offset = end;
  }
  EXPECT_EQ(offset, 2048);
}

}  // namespace
}  // namespace quorix_test
