// The audio frame rules: a PTS only in a packet where a frame begins, and no earlier than the
// frames before it allow; the AC-3 sub-stream header counts and points at the frames that begin
// in the packet; every file begins each audio stream at a frame. Recordings made of the packets of
// a frame stream, cut as the recorder cuts it, with one defect per case.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "check_helpers.h"
#include "pack_builder.h"

namespace psc_test {
namespace {

struct FrameKind {
  std::uint8_t stream_id;
  ByteVec header;
  std::size_t frame_bytes;
  double frame_ticks;
};
// MPEG-1 layer II 192 kbit/s 48 kHz; AC-3 640 kbit/s 48 kHz, whose frames outgrow a packet.
const FrameKind kMp2{kAudio, {0xFF, 0xFD, 0xA4, 0x00}, 576, 2160};
const FrameKind kAc3_640{kAc3, {0x0B, 0x77, 0x12, 0x34, 0x24, 0x40}, 2560, 2880};

// One audio packet as the recorder writes it: its payload, and the frames that begin in it.
struct AudioPacket {
  ByteVec payload;
  std::vector<std::size_t> starts;
  std::optional<std::uint64_t> pts;  // that of the first frame that begins
};

// The frame stream of `frames` frames from time 18000, cut into packets of the recorder's sizes.
std::vector<AudioPacket> cut(const FrameKind& kind, int frames) {
  ByteVec all;
  std::vector<std::size_t> starts;
  for (int f = 0; f < frames; ++f) {
    starts.push_back(all.size());
    append(all, kind.header);
    for (std::size_t i = kind.header.size(); i < kind.frame_bytes; ++i)
      all.push_back(static_cast<std::uint8_t>(0x21 + (i * 5 + static_cast<std::size_t>(f)) % 200));
  }
  const std::size_t stamped = kind.stream_id == kAc3 ? 2016 : 2020;
  std::vector<AudioPacket> packets;
  std::size_t begin = 0;
  while (begin < all.size()) {
    AudioPacket p;
    std::size_t size = stamped;
    bool begins = false;
    for (std::size_t s : starts) begins = begins || (s >= begin && s < begin + stamped);
    if (!begins) size += 5;
    size = std::min(size, all.size() - begin);
    p.payload.assign(all.begin() + static_cast<std::ptrdiff_t>(begin),
                     all.begin() + static_cast<std::ptrdiff_t>(begin + size));
    for (std::size_t f = 0; f < starts.size(); ++f) {
      if (starts[f] < begin || starts[f] >= begin + size) continue;
      p.starts.push_back(starts[f] - begin);
      if (!p.pts && begins) p.pts = 18000 + static_cast<std::uint64_t>(kind.frame_ticks * static_cast<double>(f));
    }
    packets.push_back(p);
    begin += size;
  }
  return packets;
}

PackPlan plan_of(const FrameKind& kind, const AudioPacket& p, std::uint64_t scr) {
  PackPlan plan;
  plan.scr = scr;
  plan.stream_id = kind.stream_id;
  plan.pts = p.pts;
  plan.payload = p.payload;
  if (kind.stream_id == kAc3) {
    const std::size_t pointer = p.starts.empty() ? 0 : p.starts.front() + 1;
    plan.substream_header = ByteVec{0x80, static_cast<std::uint8_t>(p.starts.size()),
                                    static_cast<std::uint8_t>(pointer >> 8), static_cast<std::uint8_t>(pointer)};
  }
  return plan;
}

// A video pack, then the audio packets; `edit` changes the plans; `split` > 0 begins a second
// file (video pack first) before that audio packet.
std::vector<MemoryFile> recording(const FrameKind& kind, int frames,
                                  const std::function<void(std::vector<PackPlan>&)>& edit, std::size_t split = 0) {
  const std::vector<AudioPacket> packets = cut(kind, frames);
  PackPlan first = first_video_pack(1000);
  first.system_header_streams = {kVideo, kind.stream_id};
  std::vector<PackPlan> audio;
  std::uint64_t scr = 1000 + kScrStep;
  for (const AudioPacket& p : packets) audio.push_back(plan_of(kind, p, scr += kScrStep));
  edit(audio);
  std::vector<PackPlan> a = {first}, b;
  for (std::size_t i = 0; i < audio.size(); ++i) {
    if (split > 0 && i == split) {
      PackPlan video = first_video_pack(audio[i].scr);
      video.system_header_streams.clear();
      b.push_back(video);
    }
    if (split > 0 && i >= split) audio[i].scr += kScrStep;
    (split > 0 && i >= split ? b : a).push_back(audio[i]);
  }
  std::vector<MemoryFile> files = {{"a.vob", join(a)}};
  if (!b.empty()) files.push_back({"b.vob", join(b)});
  return files;
}

struct FrameCase {
  const char* name;
  std::function<std::vector<MemoryFile>()> make;
  std::vector<std::string> expected;
};
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

std::vector<FrameCase> frame_cases() {
  const auto none = [](std::vector<PackPlan>&) {};
  return {
      {"mp2_as_recorded", [=] { return recording(kMp2, 20, none); }, {}},
      // Packets 4, 9, ... of the 640 kbit/s stream have no frame start and no PTS.
      {"ac3_640k_as_recorded", [=] { return recording(kAc3_640, 12, none); }, {}},
      {"mp2_gap_forward_is_received_loss",
       [=] {
         return recording(kMp2, 20, [](auto& s) {
           for (std::size_t i = 3; i < s.size(); ++i) *s[i].pts += 90000;
         });
       },
       {}},
      {"mp2_pts_a_frame_early",
       [=] { return recording(kMp2, 20, [](auto& s) { *s[2].pts -= 2160; }); },
       {"a.vob: pack 3: audio PTS of stream c0 earlier than its frames allow (33120 ticks, due 35280)"}},
      {"mp2_pts_steps_back_100ms",
       [=] { return recording(kMp2, 20, [](auto& s) { *s[4].pts -= 9000; }); },
       {"a.vob: pack 5: PTS of stream c0 does not rise (41760 then 41400 ticks, 0.464 then 0.460 s)",
        "a.vob: pack 5: audio PTS of stream c0 earlier than its frames allow (41400 ticks, due 50400)"}},
      {"mp2_pts_early_within_tolerance",
       [=] { return recording(kMp2, 20, [](auto& s) { *s[2].pts -= 1800; }); }, {}},
      {"ac3_pts_where_no_frame_begins",
       [=] {
         return recording(kAc3_640, 12, [](auto& s) {
           // A stamped packet is 5 bytes shorter: they go into a small packet of their own.
           PackPlan rest = s[4];
           rest.payload->erase(rest.payload->begin(), rest.payload->end() - 5);
           rest.scr += kScrStep;
           s[4].pts = 29000;
           s[4].payload->resize(s[4].payload->size() - 5);
           s.insert(s.begin() + 5, rest);
           for (std::size_t i = 6; i < s.size(); ++i) s[i].scr += kScrStep;
         });
       },
       {"a.vob: pack 5: audio PTS in a packet where no frame of sub-stream 80 begins"}},
      {"ac3_constant_substream_header",
       [=] { return recording(kAc3_640, 6, [](auto& s) { s[1].substream_header = ByteVec{0x80, 0x02, 0x00, 0x01}; }); },
       {"a.vob: pack 2: AC-3 sub-stream header disagrees with the frames of sub-stream 80 "
        "(2 frames, pointer 1; seen 1, 545)"}},
      {"ac3_pointer_off_by_one",
       [=] { return recording(kAc3_640, 6, [](auto& s) { (*s[1].substream_header)[3] -= 1; }); },
       {"a.vob: pack 2: AC-3 sub-stream header disagrees with the frames of sub-stream 80 "
        "(1 frames, pointer 544; seen 1, 545)"}},
      {"ac3_pointer_without_frames",
       [=] { return recording(kAc3_640, 12, [](auto& s) { (*s[4].substream_header)[3] = 7; }); },
       {"a.vob: pack 5: bad AC-3 sub-stream header (80 00 00 07)",
        "a.vob: pack 5: AC-3 sub-stream header disagrees with the frames of sub-stream 80 (0 frames, pointer 7; seen 0, 0)"}},
      {"ac3_substream_number_out_of_range",
       [=] { return recording(kAc3_640, 6, [](auto& s) { (*s[0].substream_header)[0] = 0x90; }); },
       {"a.vob: pack 1: bad AC-3 sub-stream number (90)",
        "a.vob: pack 2: file's first packet of sub-stream 80 does not begin at a frame (first frame at byte 544)"}},
      // The old file ends inside a frame, so the new one begins inside it.
      {"mp2_second_file_begins_inside_a_frame",
       [=] { return recording(kMp2, 20, none, 2); },
       {"b.vob: pack 1: file's first packet of stream c0 does not begin at a frame (first frame at byte 568)"}},
      {"mp2_frame_lost_inside_a_packet",
       [=] { return recording(kMp2, 20, [](auto& s) { (*s[1].payload)[576 * 4 - 2020] = 0x00; }); },
       {"a.vob: pack 2: audio frame header missing where the previous frame ends (stream c0)"}},
  };
}

class AudioFrameRule : public testing::TestWithParam<FrameCase> {};

TEST_P(AudioFrameRule, IsReportedExactly) {
  const CheckResult result = check_recording(GetParam().make());
  EXPECT_EQ(joined(result.problems), joined(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, AudioFrameRule, testing::ValuesIn(frame_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace psc_test
