// Recordings without defects pass, and the numbers gathered for the summary
// match what was built.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "check_helpers.h"
#include "pack_builder.h"

namespace psc_test {
namespace {

// Sums what the builder says it put into the packs of one stream id, so the expected size does not
// come from the checker's own parsing. The plans are built again because join returns only the
// finished packs.
std::uint64_t payload_of(const std::vector<PackPlan>& plans, std::uint8_t id) {
  std::uint64_t bytes = 0;
  for (const PackPlan& plan : plans)
    if (plan.stream_id == id) bytes += build(plan).payload.size();
  return bytes;
}

TEST(ValidRecording, PassesWithItsNumbers) {
  // Kept as plans, not just bytes, because payload_of needs them further down.
  const auto plans = valid_recording_plans();
  const CheckResult result = check_recording({{"rec.vob", join(plans)}});
  EXPECT_EQ(joined(result.problems), "");
  EXPECT_EQ(result.stats.packs, 4u);
  // ASSERT, because the next line indexes the first element.
  ASSERT_EQ(result.stats.files.size(), 1u);
  EXPECT_EQ(result.stats.files[0].bytes, 4 * kPack);
  EXPECT_EQ(result.stats.first_scr, 1000u);
  EXPECT_EQ(result.stats.last_scr, 1000 + 3 * kScrStep);
  ASSERT_EQ(result.stats.streams.size(), 3u);
  const auto& video = result.stats.streams.at(kVideo);
  EXPECT_EQ(video.packs, 2u);
  // Two video packs but one PTS: only the pack with the sequence header carries one.
  EXPECT_EQ(video.pts_count, 1u);
  EXPECT_EQ(video.first_pts, 18000u);
  EXPECT_EQ(video.payload_bytes, payload_of(plans, kVideo));
  // The AC-3 sub-stream header is not elementary stream payload.
  EXPECT_EQ(result.stats.streams.at(kAc3).payload_bytes, payload_of(plans, kAc3));
  // The same size worked out by hand: pack header 14, PES header 9 plus 5 for the PTS, sub-stream
  // header 4, which leaves 2016 bytes.
  EXPECT_EQ(result.stats.streams.at(kAc3).payload_bytes, 2048u - 14 - 14 - 4);
  EXPECT_EQ(result.stats.streams.at(kAudio).non_rising_pts, 0u);
}

// A recording that must pass, with the number of packs the checker has to count over all its
// files.
struct ValidCase {
  const char* name;
  std::function<std::vector<MemoryFile>()> make;
  std::uint64_t packs;
};

// gtest names the case instead of dumping its bytes.
void PrintTo(const ValidCase& c, std::ostream* os) { *os << c.name; }

// Like the valid recording, but with the plans changed before they are built; the edit must keep
// SCRs rising.
std::vector<PackPlan> edited(const std::function<void(std::vector<PackPlan>&)>& edit) {
  auto plans = valid_recording_plans();
  edit(plans);
  return plans;
}

constexpr std::uint64_t kNext = 1000 + 4 * kScrStep;  // SCR after the valid recording

// Each row sits at the edge of a rule, so that a check made too strict fails here.
std::vector<ValidCase> valid_cases() {
  return {
      {"three_packs_video_and_one_audio",
       [] {
         // Starts at SCR 0 and lists just two streams, so neither a zero clock nor the absence of
         // AC-3 may count as a defect.
         PackPlan first = first_video_pack(0);
         first.system_header_streams = {kVideo, kAudio};
         return std::vector<MemoryFile>{
             {"rec.vob", join({first, audio_pack(146, kAudio, 18000), plain_video_pack(292)})}};
       },
       3},
      {"scr_step_of_exactly_146",
       [] {
         return std::vector<MemoryFile>{{"rec.vob", join(edited([](auto& s) {
                                            // Gives 5000, 5146, 5292 and 5438. A step of 146 is
                                            // the smallest one accepted; 145 is reported.
                                            for (std::size_t i = 0; i < s.size(); ++i)
                                              s[i].scr = 5000 + 146 * i;
                                          }))}};
       },
       4},
      {"video_pts_going_back_for_b_frames",
       [] {
         return std::vector<MemoryFile>{{"rec.vob", join(edited([](auto& s) {
                                            PackPlan b_frame = plain_video_pack(kNext);
                                            // Half the 18000 of the first video pack. B-frames are
                                            // sent after the later picture they refer to, so the
                                            // rising rule for PTS applies to audio but not to
                                            // video.
                                            b_frame.pts = 9000;
                                            s.push_back(b_frame);
                                          }))}};
       },
       5},
      {"audio_header_keeping_the_pts_room_as_stuffing",
       [] {
         // Pack 4: an MPEG audio packet without PTS whose header keeps five stuffing bytes.
         ByteVec bytes = join(edited([](auto& s) { s.push_back(audio_pack(kNext, kAudio, 20000)); }));
         // The PES packet of pack 4, at 4 * 2048 + 14 = 8206.
         const std::size_t header = 4 * kPack + 14;
         // Clears the PTS flag but leaves the header length in byte 8 at 5, so the payload stays
         // where it was.
         bytes[header + 7] = 0x00;
         // Bytes 9 to 13 held the PTS. They must become ff, the stuffing value, or the checker
         // reports a header that holds more than stuffing.
         std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(header + 9),
                   bytes.begin() + static_cast<std::ptrdiff_t>(header + 14), 0xFF);
         return std::vector<MemoryFile>{{"rec.vob", bytes}};
       },
       5},
      {"two_files_each_starting_with_a_sequence_header",
       [] {
         PackPlan second = first_video_pack(kNext);
         // Only the first pack of the whole recording may carry a system header, even though this
         // one begins a file.
         second.system_header_streams.clear();
         return std::vector<MemoryFile>{
             {"a.vob", join(valid_recording_plans())},
             {"b.vob", join({second, audio_pack(kNext + kScrStep, kAudio, 20000)})}};
       },
       6},
  };
}

class ValidVariant : public testing::TestWithParam<ValidCase> {};

// The pack count guards against a pass that comes from skipping packs.
TEST_P(ValidVariant, Passes) {
  const CheckResult result = check_recording(GetParam().make());
  EXPECT_EQ(joined(result.problems), "");
  EXPECT_EQ(result.stats.packs, GetParam().packs);
}

INSTANTIATE_TEST_SUITE_P(Cases, ValidVariant, testing::ValuesIn(valid_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExpectStreams, CountsDistinctStreamIds) {
  const std::vector<MemoryFile> files = {{"rec.vob", join(valid_recording_plans())}};
  // The valid recording holds e0, c0 and bd, hence 3. A mismatch is reported for the recording as
  // a whole, without a file or pack.
  EXPECT_EQ(check_recording(files, 3).problem_count, 0u);
  EXPECT_EQ(joined(check_recording(files, 2).problems),
            "recording: number of streams differs from --expect-streams "
            "(3 seen, 2 expected)\n");
}

// The last pack of a stream's audio may end in a padding stream packet that fills the pack.
ByteVec padded(PackPlan plan, std::size_t pes_end) {
  // Shortens the pack's PES packet to end at byte pes_end and covers the rest with padding. The
  // plan must have no system header, since the PES packet is taken to start at byte 14, and
  // pes_end must leave at least 6 bytes for the padding packet's own header.
  ByteVec pack = build_pack(plan);
  // The length field counts the bytes after itself: for pes_end 300 that is 300 - 14 - 6 = 280,
  // stored as 01 18.
  const std::size_t pes_length = pes_end - 14 - 6;
  pack[14 + 4] = static_cast<std::uint8_t>(pes_length >> 8);
  pack[14 + 5] = static_cast<std::uint8_t>(pes_length);
  // For pes_end 300 this is 1742, and 300 + 6 + 1742 = 2048 ends exactly at the pack end.
  const std::size_t padding_length = kPack - pes_end - 6;
  const ByteVec padding_header = {0x00, 0x00, 0x01, 0xBE, static_cast<std::uint8_t>(padding_length >> 8),
                                  static_cast<std::uint8_t>(padding_length)};
  std::copy(padding_header.begin(), padding_header.end(), pack.begin() + static_cast<long>(pes_end));
  std::fill(pack.begin() + static_cast<long>(pes_end) + 6, pack.end(), 0xFF);
  return pack;
}

TEST(Padding, FollowsAnAudioPacketToThePackEnd) {
  ByteVec bytes = join(valid_recording_plans());
  append(bytes, padded(audio_pack(kNext, kAudio, 30000), 300));
  EXPECT_EQ(joined(check_recording({{"rec.vob", bytes}}).problems), "");
}

TEST(Padding, AfterAVideoPacketIsAProblem) {
  ByteVec bytes = join(valid_recording_plans());
  append(bytes, padded(plain_video_pack(kNext), 300));
  // Looks for one phrase only, so other problems in the same pack would not fail the test.
  EXPECT_NE(joined(check_recording({{"rec.vob", bytes}}).problems).find("does not end at the pack end"),
            std::string::npos);
}

TEST(Continuation, FilesWithoutTheFirstNeedNoSystemHeader) {
  PackPlan first = first_video_pack(kNext);
  first.system_header_streams.clear();
  const std::vector<MemoryFile> later = {{"b.vob", join({first, audio_pack(kNext + kScrStep, kAudio, 20000)})}};
  // The last argument says that the files continue a recording whose start is not given. The same
  // files without it must still be reported.
  EXPECT_EQ(joined(check_recording(later, std::nullopt, true).problems), "");
  EXPECT_NE(joined(check_recording(later).problems).find("has no system header"), std::string::npos);
}

// Two AC-3 streams share private stream 1 as sub-streams 0x80 and 0x81: each is a stream of its
// own, and the PTS order holds per sub-stream.
PackPlan ac3_pack(std::uint64_t scr, std::uint8_t substream, std::uint64_t pts) {
  // Only the first byte, the sub-stream number, differs between the two streams; the stream id is
  // bd for both.
  PackPlan plan = audio_pack(scr, kAc3, pts);
  plan.substream_header = ByteVec{substream, 0x02, 0x00, 0x01};
  return plan;
}

std::vector<PackPlan> two_ac3_plans(std::uint64_t second_pts_of_81) {
  // Sub-stream 81 starts at 18000 right after 80 did, which would be a repeated PTS if the order
  // were kept for bd as a whole. The step to 20880 is 2880 ticks, the 32 ms of one AC-3 frame at
  // 48 kHz.
  return {first_video_pack(1000),
          ac3_pack(1000 + kScrStep, 0x80, 18000),
          ac3_pack(1000 + 2 * kScrStep, 0x81, 18000),
          ac3_pack(1000 + 3 * kScrStep, 0x80, 20880),
          ac3_pack(1000 + 4 * kScrStep, 0x81, second_pts_of_81)};
}

TEST(ValidRecording, TwoAc3SubStreamsAreTwoStreams) {
  // Three streams from two stream ids: e0 and the sub-streams 80 and 81. Stream c0 has no packs
  // here and is not counted.
  const CheckResult result = check_recording({{"rec.vob", join(two_ac3_plans(20880))}}, 3);
  EXPECT_EQ(joined(result.problems), "");
  EXPECT_EQ(result.stats.stream_keys.size(), 3u);
  const CheckResult four = check_recording({{"rec.vob", join(two_ac3_plans(20880))}}, 4);
  EXPECT_EQ(joined(four.problems), "recording: number of streams differs from --expect-streams (3 seen, 4 expected)\n");
  // 17000 is below the 18000 that sub-stream 81 began with, so the problem names 81 and not 80.
  const CheckResult falling = check_recording({{"rec.vob", join(two_ac3_plans(17000))}});
  EXPECT_EQ(joined(falling.problems),
            "rec.vob: pack 4: PTS of sub-stream 81 does not rise (18000 then 17000 ticks, 0.200 then 0.189 s)\n");
}

}  // namespace
}  // namespace psc_test
