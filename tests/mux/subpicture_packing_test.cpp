// Sub-picture units in the PES packets of packs: reassembled from the packets, every unit comes
// back whole, each packet's payload begins with the sub-stream number, the PTS is on the packet a
// unit begins in and only there, every pack is filled to its end (a padding packet after the
// unit's last bytes, none where too little room is left for one), and the decoder load counts each packet's bytes to leave at the unit's PTS.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "index/header_fields.h"
#include "index/stream_ids.h"
#include "mux/pack_header.h"
#include "mux/subpicture_packing.h"
#include "mux/timing.h"

namespace quorix_test {
namespace {

constexpr uint8_t kSubstream = 0x21;
constexpr int kPayloadRoomWithPts = kPackSize - kPackHeaderSize - kPesHeaderWithPtsSize - 1;

subpicture_unit unit_of(size_t size, double pts, uint8_t seed) {
  subpicture_unit unit{pts, std::vector<uint8_t>(size)};
  for (size_t i = 0; i < size; ++i) unit.bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return unit;
}

struct packed_unit {
  std::vector<uint8_t> bytes;
  double pts = kNoPts;
};

// Reads the packs back: the units as their packets carry them.
std::vector<packed_unit> unpack(std::vector<pack_buffer>& packs, const std::vector<size_t>& sizes) {
  std::vector<packed_unit> units;
  size_t index = 0;
  for (pack_buffer& pack : packs) {
    const uint8_t* pes = pack.bytes + kPackHeaderSize;
    EXPECT_EQ(pes[3], stream_id::private_stream_1);
    const int header_size = kPesFixedHeaderSize + pes[kPesHeaderDataLengthOffset];
    const uint8_t* payload = pes + header_size;
    EXPECT_EQ(payload[0], kSubstream);
    const int end = kPackHeaderSize + kPesLengthFieldEnd + pes_len(pes);
    if (end < kPackSize) {
      EXPECT_EQ(pack.bytes[end + 3], stream_id::padding_stream);
      EXPECT_EQ(end + kPesLengthFieldEnd + pes_len(pack.bytes + end), kPackSize);
    } else {
      EXPECT_EQ(end, kPackSize);
    }
    if (index == units.size()) units.push_back({{}, pes_pts(pes)});
    else EXPECT_EQ(pes_pts(pes), kNoPts) << "a PTS on a packet in which no unit begins";
    packed_unit& unit = units.back();
    const int n = end - kPackHeaderSize - header_size - 1;
    EXPECT_EQ(pack.load.payload, n + 1);
    EXPECT_DOUBLE_EQ(pack.load.last_leaves(), unit.pts);
    EXPECT_DOUBLE_EQ(pack.scr, unit.pts - kAudioScrLead) << "due 50 ms before its unit shows";
    unit.bytes.insert(unit.bytes.end(), payload + 1, payload + 1 + n);
    EXPECT_EQ(pack.load.rest_of_unit, static_cast<int32_t>(sizes[index] - unit.bytes.size()));
    if (unit.bytes.size() >= sizes[index]) ++index;
  }
  return units;
}

struct packing_case {
  const char* name;
  std::vector<size_t> sizes;
};

class SubpicturePacking : public ::testing::TestWithParam<packing_case> {};

TEST_P(SubpicturePacking, UnitsComeBackWholeWithTheirPts) {
  subpicture_packing packing(kSubstream);
  std::vector<subpicture_unit> given;
  for (size_t i = 0; i < GetParam().sizes.size(); ++i) {
    given.push_back(unit_of(GetParam().sizes[i], 90000.0 * (i + 1), static_cast<uint8_t>(i)));
    packing.add(given.back());
  }
  std::vector<pack_buffer> packs;
  while (packing.has_unit()) {
    init_pack_header(packs.emplace_back());
    packing.fill(packs.back());
    if (packs.size() > 100) FAIL() << "the packing never ends";
  }
  const std::vector<packed_unit> units = unpack(packs, GetParam().sizes);
  ASSERT_EQ(units.size(), given.size());
  for (size_t i = 0; i < units.size(); ++i) {
    EXPECT_EQ(units[i].bytes, given[i].bytes) << "unit " << i;
    EXPECT_DOUBLE_EQ(units[i].pts, given[i].pts) << "unit " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Units, SubpicturePacking,
    ::testing::Values(packing_case{"small", {100}},
                      packing_case{"fills_one_packet", {static_cast<size_t>(kPayloadRoomWithPts)}},
                      packing_case{"leaves_too_little_for_padding", {static_cast<size_t>(kPayloadRoomWithPts - 3)}},
                      packing_case{"over_several_packs", {5000}},
                      packing_case{"one_after_another", {700, 3000}}),
    [](const ::testing::TestParamInfo<packing_case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorix_test
