// The origin of a file for the subtitle files beside it: the earliest PTS of its opening packs,
// read from each pack's PES header, after a system header where the first pack has one.
#include "mux/file_origin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "index/header_fields.h"
#include "index/stream_ids.h"
#include "mux/pack_header.h"
#include "mux/system_header.h"

namespace {
constexpr int kPesLength = 2000;

// A pack with a PES packet of stream id, with PTS pts (kNoPts: none), a system header before it
// where asked for.
pack_buffer pack_of(uint8_t id, double pts, bool with_system_header = false) {
  pack_buffer pack;
  init_pack_header(pack);
  if (with_system_header) {
    system_header header;
    begin_system_header(header, 3);
    add_audio_entry(header, stream_id::private_stream_1);
    add_audio_entry(header, stream_id::mpeg_audio_first);
    std::memcpy(pack.bytes + pack.cursor, header.bytes, static_cast<size_t>(header.length));
    pack.cursor += header.length;
  }
  uint8_t* pes = pack.bytes + pack.cursor;
  const uint8_t start[] = {0x00, 0x00, 0x01, id, 0x00, 0x00, 0x80, 0x00, 0x00};
  std::memcpy(pes, start, sizeof start);
  fill_pes_len(pes, kPesLength);
  if (pts != kNoPts) fill_pes_pts(pes, pts);
  return pack;
}

struct pts_case {
  const char* name;
  pack_buffer pack;
  std::optional<double> pts;
};

TEST(PackPesPts, ReadsThePesHeaderOfEveryKindOfPack) {
  pack_buffer short_pack = pack_of(stream_id::video_first, 18001);
  short_pack.length = kPackHeaderSize + 4;  // a cut pack: nothing past it is read
  const std::vector<pts_case> cases = {
      {"video", pack_of(stream_id::video_first, 18001), 18001},
      {"after the system header", pack_of(stream_id::video_first, 18001, true), 18001},
      {"AC-3", pack_of(stream_id::private_stream_1, 8589934591.0), 8589934591.0},
      {"no PTS", pack_of(stream_id::mpeg_audio_first, kNoPts), std::nullopt},
      {"padding", pack_of(stream_id::padding_stream, kNoPts), std::nullopt},
      {"too short", short_pack, std::nullopt},
  };
  for (const pts_case& c : cases) EXPECT_EQ(pack_pes_pts(c.pack), c.pts) << c.name;
}

TEST(FileOrigin, IsTheEarliestPtsOfTheOpeningPacks) {
  file_origin origin;
  origin.begin();
  EXPECT_EQ(origin.value(), kNoPts);
  origin.written(pack_of(stream_id::video_first, 450000, true));
  origin.written(pack_of(stream_id::mpeg_audio_first, kNoPts));
  origin.written(pack_of(stream_id::mpeg_audio_first, 429000));  // audio a little before the picture
  origin.written(pack_of(stream_id::private_stream_1, 431000));
  EXPECT_EQ(origin.value(), 429000);
  origin.begin();  // the next file
  origin.written(pack_of(stream_id::video_first, 900000));
  EXPECT_EQ(origin.value(), 900000);
}
}  // namespace
