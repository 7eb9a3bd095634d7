// The decoder buffer model on hand-built packs: bytes enter at the mux rate from their pack's SCR
// (the SCR dates byte 8 of the pack), each access unit leaves at its decoding time. A buffer
// filled exactly, one a little too small, a unit whose last byte comes exactly when it is due and
// one half a tick too late; a video I-picture stamped with its PTS only, decoded by the reorder
// delay earlier; and the decoding times of unstamped pictures.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli.h"
#include "decoder_model.h"
#include "decoding_times.h"
#include "pack_builder.h"
#include "pack_check.h"
#include "temp_dir.h"

namespace psc_test {
namespace {

struct ModelRun {
  std::vector<ps_check::StreamModel> streams;
  std::vector<std::string> problems;

  const ps_check::StreamModel& stream(std::uint8_t id) const {
    for (const auto& s : streams)
      if (ps_check::stream_id_of(s.key) == id) return s;
    throw std::runtime_error("no such stream");
  }
};

ModelRun run_model(const std::vector<PackPlan>& plans) {
  ps_check::DecoderModel model;
  model.begin_file("rec.vob");
  for (const PackPlan& plan : plans) {
    const ByteVec pack = build_pack(plan);
    ps_check::Findings findings;
    const ps_check::PackInfo info = ps_check::check_pack(pack, findings);
    model.add_pack(pack, info);
  }
  ps_check::ProblemLog log(100);
  ModelRun run;
  run.streams = model.finish(log);
  for (const auto& problem : log.kept()) run.problems.push_back(ps_check::format_problem(problem));
  return run;
}

// MPEG-1 layer II, 192 kbit/s, 48 kHz: 576 bytes, 24 ms (2160 ticks) a frame.
constexpr std::size_t kFrameBytes = 576;
constexpr std::uint64_t kFrameTicks = 2160;

ByteVec frames(int count, int first) {
  ByteVec out;
  for (int f = first; f < first + count; ++f) {
    append(out, {0xFF, 0xFD, 0xA4, 0x00});
    append(out, filler_bytes(kFrameBytes - 4, static_cast<std::uint8_t>(f)));
  }
  return out;
}

// A video pack with the system header (the audio buffer `bound` x 128 bytes) at SCR 10000, then
// eight audio packs of two frames each, 147 ticks apart; the frames are decoded from `first_pts`
// on, one every 24 ms.
std::vector<PackPlan> audio_recording(std::uint16_t bound, std::uint32_t extension, std::uint64_t first_pts) {
  PackPlan head = first_video_pack(10000);
  head.system_header_streams = {kVideo, kAudio};
  head.buffer_bounds[kAudio] = {static_cast<std::uint8_t>(0xC0 | bound >> 8), static_cast<std::uint8_t>(bound)};
  std::vector<PackPlan> plans = {head};
  for (int i = 0; i < 8; ++i) {
    PackPlan audio = audio_pack(10000 + static_cast<std::uint64_t>(i + 1) * kScrStep, kAudio,
                                first_pts + static_cast<std::uint64_t>(2 * i) * kFrameTicks);
    audio.scr_extension = extension;
    audio.payload = frames(2, 2 * i);
    plans.push_back(audio);
  }
  return plans;
}

struct AudioCase {
  const char* name;
  std::uint16_t bound;  // x 128 bytes
  std::uint32_t extension;
  std::uint64_t first_pts;
  std::size_t late;
  std::uint64_t largest;
  std::vector<std::string> problems;
};

void PrintTo(const AudioCase& c, std::ostream* os) { *os << c.name; }

// The first audio pack's SCR is 10147; its payload begins at byte 28, so the first frame's last
// byte (603) enters 595 / 14 = 42.5 ticks after it, at 10189.5, or at 10190 with an SCR extension
// of 150 (half a tick). All 16 frames (9216 bytes) are in before 11113.
const std::vector<AudioCase> kAudioCases = {
    {"every_frame_in_the_buffer_fills_it_exactly", 72, 0, 12000, 0, 9216, {}},
    {"one_frame_ahead_of_a_buffer_128_bytes_short", 71, 0, 12000, 0, 9216,
     {"rec.vob: pack 8: buffer of stream c0 overflows (9216 of 9088 bytes)"}},
    {"last_byte_enters_when_the_frame_is_due", 72, 150, 10190, 0, 9216 - kFrameBytes, {}},
    {"last_byte_half_a_tick_after_the_frame_is_due", 72, 0, 10189, 1, 9216 - kFrameBytes,
     {"rec.vob: pack 1: access unit of stream c0 not complete at its decoding time "
      "(decoding 0.113211 s, last byte 0.113217 s)"}},
};

class AudioBuffer : public testing::TestWithParam<AudioCase> {};

TEST_P(AudioBuffer, LargestOccupancyAndLateFrames) {
  const AudioCase& c = GetParam();
  const ModelRun run = run_model(audio_recording(c.bound, c.extension, c.first_pts));
  const ps_check::StreamModel& audio = run.stream(kAudio);
  EXPECT_TRUE(audio.timed);
  EXPECT_EQ(audio.buffer_size, std::optional<std::uint64_t>(c.bound * 128u));
  EXPECT_EQ(audio.course.units, 16u);
  EXPECT_EQ(audio.course.late.size(), c.late);
  EXPECT_EQ(audio.course.largest, c.largest);
  EXPECT_EQ(run.problems, c.problems);
}

INSTANTIATE_TEST_SUITE_P(Model, AudioBuffer, testing::ValuesIn(kAudioCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AudioBuffer, ReportLineGivesUnitsLateUnitsAndOccupancy) {
  const ModelRun run = run_model(audio_recording(71, 0, 10189));
  EXPECT_EQ(ps_check::model_line(run.stream(kAudio)),
            "model stream c0: 16 units, 1 late (up to 0.000 s), largest occupancy 8640 of 9088 bytes");
  // The video pack holds no picture: nothing to decode it by.
  EXPECT_EQ(ps_check::model_line(run.stream(kVideo)), "model stream e0: no time stamp to decode by");
}

// ps_check --model: the model's problems with the others, its line per stream before the verdict;
// without --model the same recording passes.
TEST(AudioBuffer, CommandLineReportsTheModel) {
  const TempDir dir;
  const std::string file = dir.write("rec.vob", join(audio_recording(64, 0, 10189)));
  std::ostringstream out, err;
  EXPECT_EQ(ps_check::run_ps_check({"--quiet", "--model", file}, out, err), ps_check::kExitProblems);
  EXPECT_EQ(out.str(), file + ": pack 8: buffer of stream c0 overflows (8640 of 8192 bytes)\n" + file +
                           ": pack 1: access unit of stream c0 not complete at its decoding time "
                           "(decoding 0.113211 s, last byte 0.113217 s)\n"
                           "model stream c0: 16 units, 1 late (up to 0.000 s), largest occupancy 8640 of 8192 bytes\n"
                           "model stream e0: no time stamp to decode by\n"
                           "FAILED: 2 problems; 1 file, 9 packs, 2 streams, scr 0.111 .. 0.124 s\n");
  std::ostringstream plain_out, plain_err;
  EXPECT_EQ(ps_check::run_ps_check({"--quiet", file}, plain_out, plain_err), ps_check::kExitOk) << plain_out.str();
  EXPECT_EQ(ps_check::run_ps_check({"--pes", "--model", file}, out, err), ps_check::kExitUsage);
  EXPECT_EQ(err.str().substr(0, err.str().find('\n')), "ps_check: --model checks program streams only");
}

// A group of pictures as the recorder writes it: I (temporal_reference 2), B (0), B (1), P (5),
// only the I stamped, with its PTS. The second pack's payload begins at byte 23 and enters from
// 10147 + 15 / 14 ticks on, the I's last byte (its 100th there) at 10155.1; B-pictures show a
// reorder delay of one frame, so the I is decoded three frame periods (10800 ticks) before its PTS.
std::vector<PackPlan> video_recording(std::uint64_t pts, std::optional<std::uint64_t> dts) {
  PackPlan first = first_video_pack(10000);
  first.system_header_streams = {kVideo};
  first.pts = pts;
  first.dts = dts;
  ByteVec head = sequence_header_bytes();
  append(head, gop_header_bytes());
  append(head, picture_header_bytes(2, 1));
  append(head, filler_bytes(2048 - 14 - 12 - 9 - (dts ? 10 : 5) - head.size()));
  first.payload = head;
  PackPlan second = plain_video_pack(10000 + kScrStep);
  ByteVec rest = filler_bytes(100);
  append(rest, picture_header_bytes(0, 3));
  append(rest, filler_bytes(400, 1));
  append(rest, picture_header_bytes(1, 3));
  append(rest, filler_bytes(400, 2));
  append(rest, picture_header_bytes(5, 2));
  append(rest, filler_bytes(2048 - 14 - 9 - rest.size(), 3));
  second.payload = rest;
  return {first, second};
}

struct VideoCase {
  const char* name;
  std::uint64_t pts;
  std::optional<std::uint64_t> dts;
  std::size_t late;
  std::uint64_t largest;  // the first pack's payload, and the second one's as far as it entered
};

void PrintTo(const VideoCase& c, std::ostream* os) { *os << c.name; }

const std::vector<VideoCase> kVideoCases = {
    {"pts_only_decoded_in_time", 21000, std::nullopt, 0, 2008 + 728},
    {"pts_only_decoded_before_its_last_byte", 20950, std::nullopt, 1, 2008 + 28},
    {"dts_before_its_last_byte", 30000, 10150, 1, 2003 + 28},
    {"dts_after_its_last_byte", 30000, 10156, 0, 2003 + 112},
    {"dts_after_both_packs", 30000, 10300, 0, 2003 + 2025},
};

class VideoBuffer : public testing::TestWithParam<VideoCase> {};

TEST_P(VideoBuffer, IPictureDecodedByItsDecodingTime) {
  const VideoCase& c = GetParam();
  const ModelRun run = run_model(video_recording(c.pts, c.dts));
  const ps_check::StreamModel& video = run.stream(kVideo);
  EXPECT_EQ(video.course.units, 4u);
  EXPECT_EQ(video.course.late.size(), c.late);
  EXPECT_EQ(video.buffer_size, std::optional<std::uint64_t>(512u * 1024u));
  EXPECT_EQ(video.course.largest, c.largest);
}

INSTANTIATE_TEST_SUITE_P(Model, VideoBuffer, testing::ValuesIn(kVideoCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Decoding times in ticks (model time with one unit a tick).
struct Picture {
  unsigned temporal_reference;
  ps_check::PictureType type;
  std::optional<std::int64_t> pts, dts;
  bool gop = false;
  bool field = false;
};

struct TimesCase {
  const char* name;
  std::vector<Picture> pictures;
  std::vector<std::optional<std::int64_t>> expected;
};

void PrintTo(const TimesCase& c, std::ostream* os) { *os << c.name; }

constexpr auto I = ps_check::PictureType::intra;
constexpr auto P = ps_check::PictureType::predicted;
constexpr auto B = ps_check::PictureType::bidirectional;
constexpr std::nullopt_t none = std::nullopt;

const std::vector<TimesCase> kTimesCases = {
    {"open_gop_stamped_i_pts",
     {{2, I, 100000, none, true}, {0, B, none, none}, {1, B, none, none}, {5, P, none, none}, {3, B, none, none}, {4, B, none, none}},
     {89200, 92800, 96400, 100000, 103600, 107200}},
    {"open_gop_stamped_i_dts",
     {{2, I, 100000, 89200, true}, {0, B, none, none}, {1, B, none, none}, {5, P, none, none}},
     {89200, 92800, 96400, 100000}},
    {"closed_gop_stamped_b_only",
     {{0, I, none, none, true}, {3, P, none, none}, {1, B, 50000, none}, {2, B, none, none}},
     {42800, 46400, 50000, 53600}},
    {"unstamped_group_follows_the_one_before",
     {{0, I, 1000, none, true}, {1, P, none, none}, {0, I, none, none, true}, {1, P, none, none}},
     {1000, 4600, 8200, 11800}},
    {"unstamped_group_before_the_first_stamp",
     {{0, I, none, none, true}, {1, P, none, none}, {0, I, 8200, none, true}, {1, P, none, none}},
     {1000, 4600, 8200, 11800}},
    {"field_pictures_half_a_period_each",
     {{0, I, 1000, none, true, true}, {0, P, none, none, false, true}, {1, P, none, none, false, true}, {1, P, none, none, false, true}},
     {1000, 2800, 4600, 6400}},
    {"no_stamp_anywhere", {{0, I, none, none, true}, {1, P, none, none}}, {none, none}},
};

class DecodingTimes : public testing::TestWithParam<TimesCase> {};

TEST_P(DecodingTimes, FollowTheGroupOrder) {
  const TimesCase& c = GetParam();
  std::vector<ps_check::CodedPicture> pictures;
  for (const Picture& p : c.pictures) {
    ps_check::CodedPicture coded;
    coded.temporal_reference = p.temporal_reference;
    coded.type = p.type;
    coded.stamps = {p.pts, p.dts};
    coded.gop_header = p.gop;
    coded.field = p.field;
    coded.frame_rate_code = 3;  // 25 Hz
    pictures.push_back(coded);
  }
  EXPECT_EQ(ps_check::decoding_times(pictures, 1), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Model, DecodingTimes, testing::ValuesIn(kTimesCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace psc_test
