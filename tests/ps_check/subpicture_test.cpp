// Sub-picture streams (private stream 1, sub-streams 0x20-0x3f) in hand-built packs: a valid unit
// in one packet and across packets, one defect per case with the exact problem it must give, and
// the decoder model's sub-picture buffer.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "check_helpers.h"
#include "decoder_model.h"
#include "pack_builder.h"
#include "pack_check.h"

namespace psc_test {
namespace {

constexpr std::uint64_t kFirstScr = 1000 + 4 * kScrStep;  // after the valid recording
constexpr std::uint64_t kUnitPts = 90000;
constexpr std::size_t kFirstSequence = 6;   // after the header and 2 bytes of pixel data
constexpr std::size_t kStopSequence = 30;   // after the 24 bytes of the first sequence

// A 36-byte unit: a 1x2 picture at (100, 500), shown from its PTS for 100 delay units.
ByteVec unit() {
  return {0x00, 36, 0x00, kFirstSequence,                 // SPU size, control sequence table
          0x50, 0x50,                                     // top and bottom field: one pixel each
          0x00, 0x00, 0x00, kStopSequence,                // delay 0, next sequence
          0x01,                                           // start display
          0x03, 0x32, 0x10,                               // colours
          0x04, 0xFF, 0xF0,                               // contrast
          0x05, 0x06, 0x40, 0x64, 0x1F, 0x41, 0xF5,       // x 100-100, y 500-501
          0x06, 0x00, 0x04, 0x00, 0x05,                   // fields at 4 and 5
          0xFF,                                           // end of sequence
          0x00, 100, 0x00, kStopSequence, 0x02, 0xFF};    // delay 100, links to itself, stop
}

PackPlan subpicture_pack(std::uint64_t scr, std::optional<std::uint64_t> pts, ByteVec payload, std::uint8_t substream = 0x20) {
  PackPlan plan;
  plan.scr = scr;
  plan.stream_id = kAc3;
  plan.pts = pts;
  plan.substream_header = ByteVec{substream};
  plan.payload = std::move(payload);
  return plan;
}

// The valid recording, then the units' packs.
std::vector<MemoryFile> recording(const std::vector<PackPlan>& subpictures) {
  std::vector<PackPlan> plans = valid_recording_plans();
  plans.insert(plans.end(), subpictures.begin(), subpictures.end());
  return {{"rec.vob", join(plans)}};
}

std::vector<MemoryFile> with_unit(const std::function<void(ByteVec&)>& edit) {
  ByteVec u = unit();
  edit(u);
  return recording({subpicture_pack(kFirstScr, kUnitPts, u)});
}

TEST(Subpictures, AValidUnitGivesNoProblem) {
  const CheckResult result = check_recording(recording({subpicture_pack(kFirstScr, kUnitPts, unit())}));
  EXPECT_EQ(joined(result.problems), "");
  EXPECT_EQ(result.stats.stream_keys.count(0xBD20), 1U);
}

TEST(Subpictures, AUnitAcrossPacketsGivesNoProblem) {
  const ByteVec u = unit();
  const ByteVec first(u.begin(), u.begin() + 10), rest(u.begin() + 10, u.end());
  const CheckResult result = check_recording(recording({subpicture_pack(kFirstScr, kUnitPts, first),
                                                        subpicture_pack(kFirstScr + kScrStep, std::nullopt, rest)}));
  EXPECT_EQ(joined(result.problems), "");
}

struct DefectCase {
  const char* name;
  std::function<std::vector<MemoryFile>()> make;
  std::vector<std::string> expected;
};
void PrintTo(const DefectCase& c, std::ostream* os) { *os << c.name; }

const std::string kAt = "rec.vob: pack 4: ";

std::vector<DefectCase> defect_cases() {
  return {
      {"size_beyond_its_packets", [] { return with_unit([](ByteVec& u) { u[1] = 40; }); },
       {"recording: sub-picture unit incomplete at the end of the recording (sub-stream 20, 36 bytes)"}},
      {"size_short_of_its_packets", [] { return with_unit([](ByteVec& u) { u[1] = 30; }); },
       {kAt + "sub-picture unit size disagrees with its packets in sub-stream 20 (SPU size 30, packets carry 36)"}},
      {"no_size_field", [] { return recording({subpicture_pack(kFirstScr, kUnitPts, {0x00})}); },
       {kAt + "sub-picture unit without a valid SPU size in sub-stream 20 (no size field)"}},
      {"table_outside_the_unit", [] { return with_unit([](ByteVec& u) { u[3] = 36; }); },
       {kAt + "sub-picture control sequence table outside the unit in sub-stream 20 (36)"}},
      {"unknown_command", [] { return with_unit([](ByteVec& u) { u[10] = 0x09; }); },
       {kAt + "unknown sub-picture command in sub-stream 20 (09 at byte 10)"}},
      {"link_outside_the_chain", [] { return with_unit([](ByteVec& u) { u[9] = 200; }); },
       {kAt + "sub-picture control sequence links outside the chain in sub-stream 20 (to byte 200)"}},
      {"link_back_into_a_loop", [] { return with_unit([](ByteVec& u) { u[33] = kFirstSequence; }); },
       {kAt + "sub-picture control sequence links outside the chain in sub-stream 20 (to byte 6)"}},
      {"stop_at_the_start", [] { return with_unit([](ByteVec& u) { u[31] = 0; }); },
       {kAt + "sub-picture display stops before it starts in sub-stream 20 (start 0, stop 0)"}},
      {"never_started", [] { return with_unit([](ByteVec& u) { u[10] = 0x02; }); },
       {kAt + "sub-picture unit never starts its display in sub-stream 20"}},
      {"field_address_in_the_table", [] { return with_unit([](ByteVec& u) { u[28] = 10; }); },
       {kAt + "sub-picture pixel data address outside the pixel data in sub-stream 20 (10)"}},
      {"empty_display_area", [] { return with_unit([](ByteVec& u) { u[20] = 0x30; }); },
       {kAt + "sub-picture display area is empty in sub-stream 20 (100-48 x 500-501)"}},
      {"last_sequence_without_end", [] { return with_unit([](ByteVec& u) { u[35] = 0x02; }); },
       {kAt + "sub-picture control sequence without its end command in sub-stream 20 (from byte 30)"}},
      {"parameters_cut_by_the_unit_end",
       // set display area as the stop sequence's last command, its 6 bytes beyond the unit
       [] { return with_unit([](ByteVec& u) { u[35] = 0x05; }); },
       {kAt + "sub-picture command parameters beyond the unit in sub-stream 20 (05)"}},
      {"unit_without_pts", [] { return recording({subpicture_pack(kFirstScr, std::nullopt, unit())}); },
       {kAt + "sub-picture unit of sub-stream 20 begins in a packet without a PTS"}},
  };
}

class SubpictureDefect : public testing::TestWithParam<DefectCase> {};

TEST_P(SubpictureDefect, IsReportedExactly) {
  const CheckResult result = check_recording(GetParam().make());
  EXPECT_EQ(joined(result.problems), joined(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Table, SubpictureDefect, testing::ValuesIn(defect_cases()),
                         [](const testing::TestParamInfo<DefectCase>& info) { return std::string(info.param.name); });

// A unit of `size` bytes spread over packs one SCR step apart, shown at `pts`.
std::vector<PackPlan> large_unit(std::size_t size, std::uint64_t scr, std::uint64_t pts) {
  ByteVec u = unit();
  u.insert(u.begin() + 4, size - u.size(), 0x50);  // more pixel data
  const std::size_t shift = size - unit().size();
  u[0] = static_cast<std::uint8_t>(size >> 8);
  u[1] = static_cast<std::uint8_t>(size);
  auto offset = [&](std::size_t at, std::size_t value) {
    u[at] = static_cast<std::uint8_t>((value + shift) >> 8);
    u[at + 1] = static_cast<std::uint8_t>(value + shift);
  };
  offset(2, kFirstSequence);
  offset(shift + 8, kStopSequence);
  offset(shift + 27, 5);  // the bottom field, moved with the pixel data
  offset(shift + 32, kStopSequence);
  std::vector<PackPlan> packs;
  constexpr std::size_t kRoom = 2000;
  for (std::size_t at = 0; at < size; at += kRoom) {
    const ByteVec part(u.begin() + static_cast<std::ptrdiff_t>(at), u.begin() + static_cast<std::ptrdiff_t>(std::min(size, at + kRoom)));
    packs.push_back(subpicture_pack(scr + (at / kRoom) * kScrStep, at == 0 ? std::optional<std::uint64_t>(pts) : std::nullopt, part));
  }
  return packs;
}

TEST(Subpictures, AUnitLargerThanDvdVideoAllowsIsReported) {
  const CheckResult result = check_recording(recording(large_unit(54000, kFirstScr, 900000)));
  ASSERT_EQ(result.problems.size(), 1U) << joined(result.problems);
  EXPECT_EQ(result.problems[0], "rec.vob: pack 30: sub-picture unit larger than DVD-Video allows in sub-stream 20 (54000 bytes)");
}

ps_check::StreamModel model_of(const std::vector<PackPlan>& plans, std::vector<std::string>& problems) {
  ps_check::DecoderModel model;
  model.begin_file("rec.vob");
  std::vector<PackPlan> all = valid_recording_plans();
  all.insert(all.end(), plans.begin(), plans.end());
  for (const PackPlan& plan : all) {
    const ByteVec pack = build_pack(plan);
    ps_check::Findings findings;
    model.add_pack(pack, ps_check::check_pack(pack, findings));
  }
  ps_check::ProblemLog log(100);
  const std::vector<ps_check::StreamModel> streams = model.finish(log);
  for (const auto& p : log.kept()) problems.push_back(ps_check::format_problem(p));
  for (const auto& s : streams) {
    if (s.key == 0xBD20) return s;
  }
  throw std::runtime_error("no sub-picture stream in the model");
}

// Its own 52 KiB buffer: a unit that fits is held until its PTS; one larger overflows it, and a
// unit whose last byte comes after its PTS is late.
TEST(SubpictureModel, HoldsEachStreamInTheSubpictureBuffer) {
  std::vector<std::string> problems;
  const ps_check::StreamModel fits = model_of(large_unit(50000, kFirstScr, 900000), problems);
  EXPECT_EQ(ps_check::model_line(fits), "model sub-stream 20: 1 unit, 0 late, largest occupancy 50000 of 53248 bytes");
  EXPECT_EQ(joined(problems), "");

  problems.clear();
  const ps_check::StreamModel too_large = model_of(large_unit(54000, kFirstScr, 900000), problems);
  EXPECT_EQ(too_large.course.largest, 54000U);
  ASSERT_EQ(problems.size(), 1U);
  EXPECT_EQ(problems[0], "rec.vob: pack 30: buffer of sub-stream 20 overflows (54000 of 53248 bytes)");

  problems.clear();
  const ps_check::StreamModel late = model_of(large_unit(10000, kFirstScr, kFirstScr + kScrStep), problems);
  EXPECT_EQ(late.course.late.size(), 1U);
}

// An AC-3 sub-stream beside a sub-picture stream keeps all of private stream 1's buffer share.
TEST(SubpictureModel, LeavesTheAc3ShareAlone) {
  std::vector<std::string> problems;
  ps_check::DecoderModel model;
  model.begin_file("rec.vob");
  std::vector<PackPlan> all = valid_recording_plans();
  all.push_back(subpicture_pack(kFirstScr, kUnitPts, unit()));
  for (const PackPlan& plan : all) {
    const ByteVec pack = build_pack(plan);
    ps_check::Findings findings;
    model.add_pack(pack, ps_check::check_pack(pack, findings));
  }
  ps_check::ProblemLog log(100);
  for (const auto& s : model.finish(log)) {
    if (s.key == 0xBD80) {
      ASSERT_TRUE(s.buffer_size);
      EXPECT_EQ(*s.buffer_size, 8192U);  // c0 40: 64 units of 128 bytes, undivided
    }
  }
}

}  // namespace
}  // namespace psc_test
