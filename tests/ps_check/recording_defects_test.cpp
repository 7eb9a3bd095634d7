// One defect per case on an otherwise valid recording: the checker must name
// exactly that defect (and its direct consequences), at the right pack.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "check_helpers.h"
#include "pack_builder.h"

namespace psc_test {
namespace {

// Holds for packs 1 to 3 of the valid recording. Pack 0 has a system header of 6 + 15 bytes after
// its 14-byte pack header, so its PES packet starts at byte 35 instead.
constexpr std::size_t kPes = 14;  // PES start in a pack without system header

// Packs are all 2048 bytes and lie back to back, so at(2, 12) is 2 * 2048 + 12 = 4108, the last
// mux rate byte of pack 2.
std::size_t at(std::size_t pack, std::size_t offset) { return pack * kPack + offset; }

// The name matters: the checker puts it in front of its problems, and the expected texts spell out
// "rec.vob".
std::vector<MemoryFile> one_file(const ByteVec& bytes) { return {{"rec.vob", bytes}}; }

// Edits the plans before any byte is built, so the builder lays out the changed pack anew, with
// lengths and headers that fit. SCRs are not renumbered: an edit that adds a pack has to give it
// an SCR that rises.
std::vector<MemoryFile> from_plans(const std::function<void(std::vector<PackPlan>&)>& edit) {
  auto plans = valid_recording_plans();
  edit(plans);
  return one_file(join(plans));
}

// Edits the finished bytes, for damage that a plan cannot express. Nothing is recomputed
// afterwards, so a changed length or flag disagrees with the bytes around it, which is the point
// of these cases.
std::vector<MemoryFile> from_bytes(const std::function<void(ByteVec&)>& edit) {
  ByteVec bytes = join(valid_recording_plans());
  edit(bytes);
  return one_file(bytes);
}

// The valid recording, then a second file made of `second`.
std::vector<MemoryFile> with_second_file(const std::vector<PackPlan>& second) {
  // The first file ends at SCR 1441 with audio PTS 18000 on both c0 and sub-stream 80; the second
  // file is checked as the continuation of those values.
  return {{"a.vob", join(valid_recording_plans())}, {"b.vob", join(second)}};
}

// The valid recording uses 1000, 1147, 1294 and 1441, so the next pack is due at 1588.
constexpr std::uint64_t kNext = 1000 + 4 * kScrStep;  // SCR after the valid recording

// Takes the plan by value and returns the changed copy. Needed wherever first_video_pack is not
// the first pack of the recording, since a second system header would add a problem of its own.
PackPlan without_system_header(PackPlan plan) {
  plan.system_header_streams.clear();
  return plan;
}

// One row of the table: how to make the damaged recording and the complete list of problems it
// must give.
struct DefectCase {
  // Becomes part of the gtest name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  // A function rather than the bytes, so a recording is built only when its test runs.
  std::function<std::vector<MemoryFile>()> make;
  std::vector<std::string> expected;  // every problem, in order
};

// gtest names the case instead of dumping its bytes.
void PrintTo(const DefectCase& c, std::ostream* os) { *os << c.name; }

// Pack numbers in the expected texts count from 0 within each file, while SCR, PTS and system
// header rules run on across files. Where one defect breaks two rules, both problems are listed in
// the order the checker gives them: stream id e1 is unexpected and also missing from the system
// header, whereas c1 is an accepted audio id and is only missing from the list.
std::vector<DefectCase> defect_cases() {
  // Plain indexes such as b[19] point into pack 0: header length at 18-19, rate_bound at 20-22,
  // audio_bound in the upper six bits of 23, then three bytes per stream from 26, so b[30] is the
  // first bound byte of c0. The true length is 6 + 3 * 3 = 15; with 16 the checker looks for the
  // PES packet at byte 36 instead of 35 and reads 00 01 e0 07, which explains the two further
  // problems of that case.
  return {
      {"trailing_bytes",
       [] { return from_bytes([](ByteVec& b) { append(b, {0x00, 0x00, 0x01, 0xB9}); }); },
       {"rec.vob: file size is not a whole number of 2048-byte packs "
        "(4 bytes after the last whole pack)"}},
      {"last_pack_cut_short",
       [] { return from_bytes([](ByteVec& b) { b.resize(b.size() - 100); }); },
       {"rec.vob: file size is not a whole number of 2048-byte packs "
        "(1948 bytes after the last whole pack)"}},
      {"bad_pack_start_code",
       [] { return from_bytes([](ByteVec& b) { b[at(1, 3)] = 0xBB; }); },
       {"rec.vob: pack 1: bad pack start code (00 00 01 bb)"}},
      {"wrong_mux_rate",
       [] { return from_bytes([](ByteVec& b) { b[at(2, 12)] = 0xC2; }); },
       {"rec.vob: pack 2: bad program_mux_rate bytes (01 89 c2)"}},
      {"pack_stuffing_byte",
       [] { return from_bytes([](ByteVec& b) { b[at(1, 13)] = 0xF8; }); },
       {"rec.vob: pack 1: bad pack_stuffing_length byte (f8)"}},
      {"scr_marker_bit",
       [] { return from_bytes([](ByteVec& b) { b[at(1, 4)] &= 0xFB; }); },
       {"rec.vob: pack 1: bad SCR prefix or marker bits (40 00 04 23 dc 01)"}},
      {"scr_extension",
       [] {
         return from_bytes([](ByteVec& b) {
           // The base is the 1147 this pack already had, so the SCR still rises and the extension
           // is the only defect.
           const ByteVec scr = scr_field(1000 + kScrStep, 5);
           std::copy(scr.begin(), scr.end(), b.begin() + at(1, 4));
         });
       },
       {"rec.vob: pack 1: SCR extension is not 0 (5)"}},
      {"scr_not_rising",
       [] { return from_plans([](auto& s) { s[2].scr = s[1].scr; }); },
       {"rec.vob: pack 2: SCR does not rise (1147 then 1147 ticks)"}},
      {"scr_step_too_small",
       [] { return from_plans([](auto& s) { s[1].scr = 1145; }); },
       {"rec.vob: pack 1: SCR rises by less than 146 ticks (145 ticks)"}},
      {"system_header_in_later_pack",
       [] { return from_plans([](auto& s) { s[3].system_header_streams = {kVideo, kAudio, kAc3}; }); },
       {"rec.vob: pack 3: system header in a later pack (only the first pack carries one)"}},
      {"first_pack_without_system_header",
       [] { return from_plans([](auto& s) { s[0].system_header_streams.clear(); }); },
       {"rec.vob: pack 0: first pack of the recording has no system header"}},
      {"system_header_length_not_entries",
       [] { return from_bytes([](ByteVec& b) { b[19] = 16; }); },
       {"rec.vob: pack 0: system header length is not 6 + 3 per stream (header_length 16)",
        "rec.vob: pack 0: no PES packet after the pack header (00 01 e0 07)",
        "rec.vob: pack 0: file does not begin with a video pack (no PES packet)"}},
      {"system_header_rate_bound",
       [] { return from_bytes([](ByteVec& b) { b[20] = 0x81; }); },
       {"rec.vob: pack 0: bad rate_bound in system header (81 c4 e1)"}},
      {"system_header_audio_bound",
       [] { return from_bytes([](ByteVec& b) { b[23] = 1 << 2; }); },
       {"rec.vob: pack 0: audio_bound below the audio streams listed (bound 1, 2 listed)"}},
      {"system_header_buffer_bound",
       [] { return from_bytes([](ByteVec& b) { b[30] = 0xC1; }); },
       {"rec.vob: pack 0: bad buffer bound for stream c0 in system header (c1 40)"}},
      {"pes_length_short_of_pack_end",
       [] { return from_bytes([](ByteVec& b) { b[at(1, kPes + 5)] -= 1; }); },
       {"rec.vob: pack 1: PES packet does not end at the pack end "
        "(PES_packet_length 2027 ends at byte 2047)"}},
      {"pes_length_past_pack_end",
       [] { return from_bytes([](ByteVec& b) { b[at(3, kPes + 5)] += 1; }); },
       {"rec.vob: pack 3: PES packet does not end at the pack end "
        "(PES_packet_length 2029 ends at byte 2049)"}},
      {"sequence_header_without_pts",
       [] { return from_plans([](auto& s) { s[0].pts.reset(); }); },
       {"rec.vob: pack 0: video pack with a sequence header carries no PTS"}},
      {"aligned_without_sequence_header",
       [] { return from_plans([](auto& s) { s[3].aligned = true; }); },
       {"rec.vob: pack 3: data_alignment flag without a sequence header (stream e0)"}},
      {"sequence_header_flagged_plain_at_file_start",
       [] { return from_plans([](auto& s) { s[0].aligned = false; }); },
       {"rec.vob: pack 0: sequence header not flagged data_alignment (flags 80)",
        "rec.vob: pack 0: file does not begin with a data_alignment (0x84) video pack "
        "(flags 80)"}},
      {"file_begins_with_audio",
       [] {
         // Audio and video change places at the start, while packs 2 and 3 stay as they were.
         return from_plans([](auto& s) {
           // PTS 18000 cannot clash with the old c0 pack, because that one is overwritten two
           // lines below.
           s[0] = audio_pack(1000, kAudio, 18000);
           // The system header has to stay in the first pack and list all three streams; otherwise
           // the case would also report a missing header or unlisted streams.
           s[0].system_header_streams = {kVideo, kAudio, kAc3};
           s[1] = without_system_header(first_video_pack(1000 + kScrStep));
         });
       },
       {"rec.vob: pack 0: file does not begin with a video pack (stream c0)"}},
      {"audio_pts_goes_back",
       [] { return from_plans([](auto& s) { s.push_back(audio_pack(kNext, kAudio, 17000)); }); },
       {"rec.vob: pack 4: PTS of stream c0 does not rise (18000 then 17000 ticks, 0.200 then 0.189 s)"}},
      {"audio_pts_repeats",
       [] { return from_plans([](auto& s) { s.push_back(audio_pack(kNext, kAc3, 18000)); }); },
       {"rec.vob: pack 4: PTS of sub-stream 80 does not rise (18000 then 18000 ticks, 0.200 then 0.200 s)"}},
      {"video_dts_after_pts",
       [] {
         return from_bytes([](ByteVec& b) {
           // Pack 3 becomes a video packet with PTS 18000 and DTS 18001.
           const ByteVec pts = pts_field(18000, 0x3), dts = pts_field(18001, 0x1);
           // Both flag bits set: a PTS and a DTS follow.
           b[at(3, kPes + 7)] = 0xC0;
           // Two timestamps of 5 bytes each. The audio_dts case leaves this byte at 5 while
           // setting the same flags, and so gets the "too short" problem.
           b[at(3, kPes + 8)] = 10;
           // Prefix 3 marks a PTS that has a DTS after it, prefix 1 the DTS itself; with other
           // prefixes the checker would have a second defect to report.
           std::copy(pts.begin(), pts.end(), b.begin() + static_cast<std::ptrdiff_t>(at(3, kPes + 9)));
           // The PTS fills bytes 9 to 13 of the PES packet, so the DTS starts at 14.
           std::copy(dts.begin(), dts.end(), b.begin() + static_cast<std::ptrdiff_t>(at(3, kPes + 14)));
         });
       },
       {"rec.vob: pack 3: DTS after PTS (18001 > 18000)"}},
      {"audio_dts",
       [] { return from_bytes([](ByteVec& b) { b[at(1, kPes + 7)] = 0xC0; }); },
       {"rec.vob: pack 1: PES header too short for its timestamps (header_data_length 5)",
        "rec.vob: pack 1: bad PES flags byte 7 (c0)"}},
      {"header_without_pts_holds_a_pts",
       [] { return from_bytes([](ByteVec& b) { b[at(1, kPes + 7)] = 0x00; }); },
       {"rec.vob: pack 1: PES header without PTS holds more than stuffing (header_data_length 5)"}},
      {"pts_marker_bit",
       [] { return from_bytes([](ByteVec& b) { b[at(1, kPes + 13)] &= 0xFE; }); },
       {"rec.vob: pack 1: bad PTS prefix or marker bits (21 00 01 8c a0)"}},
      {"pes_flags_byte_6",
       [] { return from_bytes([](ByteVec& b) { b[at(3, kPes + 6)] = 0x88; }); },
       {"rec.vob: pack 3: bad PES flags byte 6 (88)"}},
      {"pes_flags_byte_7",
       [] { return from_bytes([](ByteVec& b) { b[at(3, kPes + 7)] = 0x01; }); },
       {"rec.vob: pack 3: bad PES flags byte 7 (01)"}},
      {"unexpected_stream_id",
       [] { return from_plans([](auto& s) { s[3].stream_id = 0xE1; }); },
       {"rec.vob: pack 3: unexpected stream id (e1)",
        "rec.vob: pack 3: stream not listed in the system header (e1)"}},
      {"stream_not_in_system_header",
       [] { return from_plans([](auto& s) { s[1].stream_id = 0xC1; }); },
       {"rec.vob: pack 1: stream not listed in the system header (c1)"}},
      {"ac3_pointer_without_frame_count",
       [] { return from_bytes([](ByteVec& b) { b[at(2, kPes + 15)] = 0x00; }); },
       {"rec.vob: pack 2: bad AC-3 sub-stream header (80 00 00 01)"}},
      {"ac3_pointer_beyond_the_payload",
       [] { return from_bytes([](ByteVec& b) { b[at(2, kPes + 16)] = 0x08; }); },
       {"rec.vob: pack 2: bad AC-3 sub-stream header (80 02 08 01)"}},
      {"second_file_begins_with_audio",
       [] {
         // SCR 1588 and PTS 20000 both continue the first file correctly, which leaves the audio
         // pack's place at the start as the only defect.
         return with_second_file({audio_pack(kNext, kAudio, 20000),
                                  without_system_header(first_video_pack(kNext + kScrStep))});
       },
       {"b.vob: pack 0: file does not begin with a video pack (stream c0)"}},
      {"scr_restarts_in_second_file",
       [] { return with_second_file({without_system_header(first_video_pack(1000))}); },
       {"b.vob: pack 0: SCR does not rise (1441 then 1000 ticks)"}},
      {"system_header_in_second_file",
       [] { return with_second_file({first_video_pack(kNext)}); },
       {"b.vob: pack 0: system header in a later pack (only the first pack carries one)"}},
      {"audio_pts_back_across_files",
       [] {
         // The video pack comes first to satisfy the rule for file starts. The audio PTS is then
         // one tick below the 18000 of the first file; both print as 0.200 s, so only the tick
         // values show the step back.
         return with_second_file({without_system_header(first_video_pack(kNext)),
                                  audio_pack(kNext + kScrStep, kAudio, 17999)});
       },
       {"b.vob: pack 1: PTS of stream c0 does not rise (18000 then 17999 ticks, 0.200 then 0.200 s)"}},
      {"empty_second_file",
       [] { return with_second_file({}); },
       {"b.vob: file holds no whole pack (0 bytes)"}},
  };
}

class RecordingDefect : public testing::TestWithParam<DefectCase> {};

// Compares the whole list, so an extra problem, a missing one or a different order fails the case
// just as a wrong text does.
TEST_P(RecordingDefect, IsReportedExactly) {
  const CheckResult result = check_recording(GetParam().make());
  EXPECT_EQ(joined(result.problems), joined(GetParam().expected));
  // The checker reports its count separately from the list of texts, so the two are checked one by
  // one.
  EXPECT_EQ(result.problem_count, GetParam().expected.size());
}

// Names each test after its table row instead of its index, so adding a row does not rename the
// others.
INSTANTIATE_TEST_SUITE_P(Cases, RecordingDefect, testing::ValuesIn(defect_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace psc_test
