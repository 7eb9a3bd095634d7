// DVD-Video recordings (--dvd): the navigation pack's layout and its place before every video pack
// that begins with a sequence header, in every file. One defect per case, every problem named.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "check_helpers.h"
#include "pack_builder.h"

namespace psc_test {
namespace {

// Pack header, the DVD system header, PCI (sub-stream 0, 980 bytes) and DSI (sub-stream 1, 1018
// bytes), both empty.
ByteVec navigation_pack(std::uint64_t scr) {
  // The byte offsets edited in the defect table depend on this layout: the pack header takes bytes
  // 0 to 13, the system header 14 to 37, and the PCI packet starts at 38.
  ByteVec out = {0x00, 0x00, 0x01, 0xBA};
  append(out, scr_field(scr));
  append(out, {0x01, 0x89, 0xC3, 0x00});
  append(out, {0x00, 0x00, 0x01, 0xBB, 0x00, 0x12, 0x80, 0xC4, 0xE1, 0x20, 0xE1, 0x7F,
               0xB9, 0xE0, 0xE8, 0xB8, 0xC0, 0x20, 0xBD, 0xE0, 0x3A, 0xBF, 0xE0, 0x02});
  append(out, {0x00, 0x00, 0x01, 0xBF, 0x03, 0xD4, 0x00});
  // The zeros up to byte 1024 complete the PCI packet: 38 + 6 bytes of start code and length + 980
  // (0x03D4) = 1024, where the DSI packet has to begin.
  out.resize(1024, 0);
  append(out, {0x00, 0x00, 0x01, 0xBF, 0x03, 0xFA, 0x01});
  // Likewise 1024 + 6 + 1018 (0x03FA) = 2048, so the DSI packet ends with the pack.
  out.resize(kPack, 0);
  return out;
}

// Files of packs with rising SCRs and rising PTS per stream.
class DvdBuilder {
 public:
  // Begins a new file while SCR and PTS run on, as they must across the files of one recording. It
  // has to be called before the first pack is added.
  DvdBuilder& file(const std::string& name) {
    files_.push_back({name, {}});
    return *this;
  }
  DvdBuilder& nav() { return add(navigation_pack(scr_)); }
  // A video pack that begins with a sequence header. By default it has no system header, because
  // in these recordings the navigation pack carries it; passing streams produces that defect.
  DvdBuilder& sequence(std::vector<std::uint8_t> system_header = {}) {
    PackPlan plan;
    plan.scr = scr_;
    plan.system_header_streams = std::move(system_header);
    plan.pts = next_pts(kVideo);
    plan.aligned = true;
    plan.sequence_header = true;
    return add(build_pack(plan));
  }
  DvdBuilder& video() { return add(build_pack(plain_video_pack(scr_))); }
  DvdBuilder& audio(std::uint8_t id = kAudio) { return add(build_pack(audio_pack(scr_, id, next_pts(id)))); }
  // Takes the PTS as given and leaves the stream's running PTS alone, so a case can place a time
  // stamp exactly against the SCR of its pack.
  DvdBuilder& audio_stamped(std::uint8_t id, std::uint64_t pts) { return add(build_pack(audio_pack(scr_, id, pts))); }
  // All AC-3 packs share one stream id and differ by the sub-stream number in the first byte of
  // the sub-stream header. PTS are therefore kept per sub-stream; the numbers from 0x80 on do not
  // collide with the MPEG audio and video ids used as keys beside them.
  DvdBuilder& ac3(std::uint8_t substream) {
    PackPlan plan = audio_pack(scr_, kAc3, next_pts(substream));
    plan.substream_header = ByteVec{substream, 0x02, 0x00, 0x01};
    return add(build_pack(plan));
  }
  // One group is four packs: navigation, sequence header, audio, video. After a single gop() the
  // next pack is thus number 4, which the expected messages rely on.
  DvdBuilder& gop() { return nav().sequence().audio().video(); }
  std::vector<MemoryFile> files() const { return files_; }

 private:
  // Each pack, of whatever kind, moves the SCR on by one step, so pack n of the recording has SCR
  // 1000 + n * 147. files_ must not be empty here.
  DvdBuilder& add(const ByteVec& pack) {
    append(files_.back().bytes, pack);
    scr_ += kScrStep;
    return *this;
  }
  // A new id starts from 0, so its first PTS is 3600 and the next 7200. The longest recordings
  // here have 12 packs and end at SCR 2617, so these stamps never lie before the arrival of their
  // pack.
  std::uint64_t next_pts(std::uint8_t id) { return pts_[id] += 3600; }

  std::vector<MemoryFile> files_;
  std::uint64_t scr_ = 1000;
  std::map<std::uint8_t, std::uint64_t> pts_;
};

// Position of a byte within a file: at(4, 44) is 4 * 2048 + 44 = 8236, the sub-stream id of the
// PCI packet in the second navigation pack of a.vob.
std::size_t at(std::size_t pack, std::size_t offset) { return pack * kPack + offset; }

// Two groups of pictures in a.vob, then b.vob with one more.
std::vector<MemoryFile> two_files() { return DvdBuilder().file("a.vob").gop().gop().file("b.vob").gop().files(); }

// Changes bytes of a.vob after the packs are built, so the rest of the recording stays valid and
// the problem reported comes from the edit alone.
std::vector<MemoryFile> edited(const std::function<void(ByteVec&)>& edit) {
  auto files = two_files();
  edit(files[0].bytes);
  return files;
}

TEST(DvdRecording, NavigationPacksBeforeEveryGroupAreValid) {
  const CheckResult result = check_recording(two_files(), 2, false, true);
  EXPECT_EQ(joined(result.problems), "");
  // Three groups of four packs give 3 navigation packs among 12. Only video and audio count as
  // streams, so 2 are expected although the navigation packs hold packets of their own.
  EXPECT_EQ(result.stats.navigation_packs, 3u);
  EXPECT_EQ(result.stats.packs, 12u);
}

struct DvdDefect {
  const char* name;
  // A function, so that the recording is built only when its test runs.
  std::function<std::vector<MemoryFile>()> make;
  std::vector<std::string> expected;  // every problem, in order
};
// Makes GoogleTest show the name of a case in its messages instead of the raw bytes of the struct.
void PrintTo(const DvdDefect& c, std::ostream* os) { *os << c.name; }

// The builder makes cases with packs missing, added or out of place; edited() makes those with a
// wrong byte inside a navigation pack. Where one defect breaks several rules, all the resulting
// problems are listed in the order they are reported.
std::vector<DvdDefect> dvd_defects() {
  return {
      {"second_file_begins_without_navigation",
       [] { return DvdBuilder().file("a.vob").gop().file("b.vob").sequence().audio().files(); },
       {"b.vob: pack 0: file does not begin with a navigation pack (stream e0, sequence header)",
        "b.vob: pack 0: video pack with a sequence header has no navigation pack before it"}},
      {"first_file_begins_with_video",
       [] { return DvdBuilder().file("a.vob").video().gop().files(); },
       {"a.vob: pack 0: file does not begin with a navigation pack (stream e0)"}},
      {"navigation_followed_by_audio",
       [] { return DvdBuilder().file("a.vob").gop().nav().audio().video().files(); },
       {"a.vob: pack 5: navigation pack not followed by a video pack with a sequence header (stream c0)"}},
      {"navigation_followed_by_navigation",
       [] { return DvdBuilder().file("a.vob").gop().file("b.vob").nav().nav().sequence().files(); },
       {"b.vob: pack 1: navigation pack not followed by a video pack with a sequence header (navigation pack)"}},
      {"sequence_header_without_navigation",
       [] { return DvdBuilder().file("a.vob").gop().sequence().audio().files(); },
       {"a.vob: pack 4: video pack with a sequence header has no navigation pack before it"}},
      {"system_header_in_the_video_pack",
       [] { return DvdBuilder().file("a.vob").nav().sequence({kVideo, kAudio}).audio().files(); },
       {"a.vob: pack 1: system header outside a navigation pack"}},
      {"pci_length",
       [] { return edited([](ByteVec& b) { b[at(0, 43)] = 0xD3; }); },
       {"a.vob: pack 0: PCI packet of the navigation pack is not 980 bytes long (PES_packet_length 979)"}},
      {"pci_substream_id",
       [] { return edited([](ByteVec& b) { b[at(4, 44)] = 0x01; }); },
       {"a.vob: pack 4: PCI packet of the navigation pack has a wrong sub-stream id (01)"}},
      {"dsi_substream_id",
       [] { return edited([](ByteVec& b) { b[at(0, 1030)] = 0x00; }); },
       {"a.vob: pack 0: DSI packet of the navigation pack has a wrong sub-stream id (00)"}},
      {"dsi_missing",
       [] { return edited([](ByteVec& b) { b[at(0, 1027)] = 0xBE; }); },
       {"a.vob: pack 0: no DSI packet of the navigation pack at byte 1024 (00 00 01 be)"}},
      {"system_header_for_three_audio_streams",
       [] { return edited([](ByteVec& b) { b[at(0, 23)] = 0x0C; }); },
       {"a.vob: pack 0: navigation pack without the DVD system header "
        "(00 00 01 bb 00 12 80 c4 e1 0c e1 7f b9 e0 e8 b8 c0 20 bd e0 3a bf e0 02)"}},
      {"navigation_scr_does_not_rise",
       [] { return edited([](ByteVec& b) {
           // Gives pack 4 the SCR of pack 3, 1000 + 3 * 147 = 1441, written over the field behind
           // the 4-byte start code. Pack 5 at 1735 rises again, so a single problem remains.
           const ByteVec scr = scr_field(1000 + 3 * kScrStep);
           std::copy(scr.begin(), scr.end(), b.begin() + static_cast<std::ptrdiff_t>(at(4, 4)));
         }); },
       {"a.vob: pack 4: SCR does not rise (1441 then 1441 ticks)"}},
      {"mpeg_audio_id_beyond_eight",
       [] { return DvdBuilder().file("a.vob").gop().audio(0xC8).files(); },
       {"a.vob: pack 4: MPEG audio stream id beyond the 8 of DVD-Video (c8)",
        "recording: DVD-Video audio numbers leave a gap (numbers 0, 8 for 2 audio streams)"}},
      {"ac3_substream_beyond_eight",
       [] {
         DvdBuilder b;
         b.file("a.vob").gop();
         // Sub-streams 81 to 88 take the numbers 1 to 8 beside stream c0 with number 0: nine
         // streams without a gap or a shared number. 88 is the eighth pack after the group, thus
         // pack 11.
         for (std::uint8_t sub = 0x81; sub <= 0x88; ++sub) b.ac3(sub);
         return b.files();
       },
       {"a.vob: pack 11: AC-3 sub-stream number beyond the 8 of DVD-Video (88)",
        "recording: more audio streams than DVD-Video allows (9 audio streams)"}},
      {"nine_audio_streams_with_ac3",
       [] {
         DvdBuilder b;
         b.file("a.vob").gop();
         // Numbers 0 to 4 are MPEG audio, 5 to 7 AC-3 and 8 is MPEG audio again. They are complete
         // and distinct only when counted jointly, which leaves just the id c8 and the total of
         // nine to report.
         for (std::uint8_t id = 0xC1; id <= 0xC4; ++id) b.audio(id);
         for (std::uint8_t sub = 0x85; sub <= 0x87; ++sub) b.ac3(sub);
         b.audio(0xC8);
         return b.files();
       },
       {"a.vob: pack 11: MPEG audio stream id beyond the 8 of DVD-Video (c8)",
        "recording: more audio streams than DVD-Video allows (9 audio streams)"}},
      // The title's audio streams are numbered jointly, whatever their kind and order.
      {"mpeg_audio_and_ac3_numbered_apart",
       [] { return DvdBuilder().file("a.vob").gop().ac3(0x80).ac3(0x81).files(); },
       {"recording: audio streams share a DVD-Video audio number (sub-stream 80 and stream c0: number 0)"}},
      {"numbers_with_a_gap",
       [] { return DvdBuilder().file("a.vob").gop().ac3(0x82).files(); },
       {"recording: DVD-Video audio numbers leave a gap (numbers 0, 2 for 2 audio streams)"}},
      {"nine_audio_streams",
       [] {
         DvdBuilder b;
         b.file("a.vob").gop();
         // With c0 from the group these eight ids make nine streams, the last of them in pack 11.
         for (std::uint8_t id = 0xC1; id <= 0xC8; ++id) b.audio(id);
         return b.files();
       },
       {"a.vob: pack 11: MPEG audio stream id beyond the 8 of DVD-Video (c8)",
        "recording: more audio streams than DVD-Video allows (9 audio streams)"}},
      {"audio_time_stamp_before_its_arrival",
       // one tick early in pack 4 (SCR 1588); due exactly at its arrival in pack 5 (SCR 1735)
       [] { return DvdBuilder().file("a.vob").gop().audio_stamped(0xC1, 1587).audio_stamped(0xC2, 1735).files(); },
       {"a.vob: pack 4: time stamp of stream c1 earlier than its pack's SCR (PTS 1587, SCR 1588 ticks)"}},
      {"recording_ends_with_navigation",
       [] { return DvdBuilder().file("a.vob").gop().nav().files(); },
       {"recording: recording ends with a navigation pack"}},
  };
}

class DvdDefects : public testing::TestWithParam<DvdDefect> {};

TEST_P(DvdDefects, NamesExactlyTheDefect) {
  const CheckResult result = check_recording(GetParam().make(), std::nullopt, false, true);
  // Comparing the joined text catches a missing, an additional and a misplaced problem alike, and
  // shows all lines when it fails.
  EXPECT_EQ(joined(result.problems), joined(GetParam().expected));
  // The total comes from the log's own counter and not from the list of kept problems, so it is
  // checked separately.
  EXPECT_EQ(result.problem_count, GetParam().expected.size());
}

// The case names become part of the test names, so they must be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, DvdDefects, testing::ValuesIn(dvd_defects()),
                         [](const testing::TestParamInfo<DvdDefect>& info) { return std::string(info.param.name); });

TEST(DvdRecording, AudioStreamsNumberedJointlyInAnyOrder) {
  // The audio numbers are 0 (c0), 3, 2 and 1 in order of appearance, complete though unsorted. The
  // second pack of sub-stream 83 and the c0 of b.vob add no stream, so with the video there are 5.
  const auto files = DvdBuilder().file("a.vob").gop().ac3(0x83).audio(0xC2).ac3(0x81).ac3(0x83).file("b.vob").gop().files();
  const CheckResult result = check_recording(files, 5, false, true);
  EXPECT_EQ(joined(result.problems), "");
}

TEST(DvdRecording, NavigationPacksWithoutDvdAreReportedOnce) {
  const CheckResult result = check_recording(two_files());
  const auto& p = result.problems;
  // The recording has three navigation packs, but only the first may be reported. Other problems
  // are left open here, so the test counts matching lines and does not compare the whole text.
  EXPECT_EQ(std::count(p.begin(), p.end(), "a.vob: pack 0: navigation pack in a recording checked without --dvd"), 1)
      << joined(p);
  // Searches for the message without its position, so a repetition for another pack or file would
  // be counted too.
  EXPECT_EQ(std::count_if(p.begin(), p.end(),
                          [](const std::string& line) { return line.find("navigation pack in a") != std::string::npos; }),
            1);
}

TEST(DvdRecording, DefaultRecordingCheckedWithDvdLacksNavigationPacks) {
  const CheckResult result = check_recording({{"rec.vob", join(valid_recording_plans())}}, std::nullopt, false, true);
  // Pack 0 begins the file, has a sequence header and carries the system header, so it breaks
  // three rules at once.
  EXPECT_EQ(joined(result.problems),
            joined({"rec.vob: pack 0: file does not begin with a navigation pack (stream e0, sequence header)",
                    "rec.vob: pack 0: video pack with a sequence header has no navigation pack before it",
                    "rec.vob: pack 0: system header outside a navigation pack",
                    // without -dvd each kind of audio counts on its own
                    "recording: audio streams share a DVD-Video audio number (sub-stream 80 and stream c0: number 0)"}));
}

}  // namespace
}  // namespace psc_test
