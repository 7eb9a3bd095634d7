// Writes the fuzz targets' seed corpora from the sample transport stream: prefixes of its video,
// MPEG audio and AC-3 PES streams (the tests' own TS -> PES reassembly), and for the
// multi-stream targets a control byte and streams joined by the separator; from the subtitle
// sample, its DVB subtitle PES packets joined by the separator; for the teletext decoder the
// PES packets of the teletext test material.
// Usage: quorix_fuzz_seeds SAMPLE.ts OUTPUT_FOLDER [SUBTITLES.ts]   (one subfolder per target)
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "sample_stream.h"
#include "support/file_contents.h"
#include "support/pes_packets.h"
#include "support/ts_reassembly.h"

namespace {
using bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

constexpr int kVideoPid = 0x1ff;
constexpr int kMpegAudioPid = 0x200;
constexpr int kAc3Pid = 0x201;
constexpr int kDvbSubtitlePid = 0x204;
constexpr int kTeletextPid = 0x203;
constexpr uint8_t kDefaultPages = 0x00, kChosenPagesCutEveryFrame = 0x05;
constexpr size_t kKiB = 1024;
constexpr uint8_t kRunToTheEnd = 0, kStopAtFirstSequenceHeader = 1, kStopAtSecond = 2, kRaw = 1;
constexpr uint8_t kFileChanges = 0x08;

bytes prefix(const bytes& from, size_t n) { return bytes(from.begin(), from.begin() + std::min(n, from.size())); }

// The video's PES packet that holds its second sequence header, and the next packet's header (so
// that the scanner completes the unit): a short seed with a sequence header inside.
bytes second_sequence(const bytes& video) {
  constexpr size_t kNextHeaderBytes = 32;
  const uint8_t sequence_header[] = {0, 0, 1, 0xB3};
  const uint8_t video_header[] = {0, 0, 1, 0xE0};
  auto first = std::search(video.begin(), video.end(), std::begin(sequence_header), std::end(sequence_header));
  if (first == video.end()) return {};
  auto second = std::search(first + 1, video.end(), std::begin(sequence_header), std::end(sequence_header));
  if (second == video.end()) return {};
  auto header = std::find_end(video.begin(), second, std::begin(video_header), std::end(video_header));
  auto next = std::search(second, video.end(), std::begin(video_header), std::end(video_header));
  if (header == second || next == video.end()) return {};
  const auto end = std::min(next + kNextHeaderBytes, video.end());
  return bytes(header, end);
}

bytes streams(uint8_t control, const std::vector<bytes>& parts) {
  bytes out{control};
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.insert(out.end(), fuzz::kStreamSeparator, fuzz::kStreamSeparator + fuzz::kStreamSeparatorSize);
    out.insert(out.end(), parts[i].begin(), parts[i].end());
  }
  return out;
}

// Operations of the ring target: a ring of `ring` bytes, then rounds of writing `chunk` bytes of
// `from`, a search, a copy, a padding removal and a discard (all over what the ring holds).
bytes ring_operations(const bytes& from, int ring, int chunk, int rounds) {
  enum : uint8_t { kWrite, kSearch, kCopy, kPadding, kDiscard };
  const auto word = [](bytes& b, int v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
  };
  bytes out;
  word(out, ring - 8);
  size_t at = 0;
  for (int r = 0; r < rounds && at + static_cast<size_t>(chunk) <= from.size(); ++r) {
    out.push_back(kWrite);
    out.push_back(static_cast<uint8_t>(chunk - 1));
    out.insert(out.end(), from.begin() + static_cast<std::ptrdiff_t>(at),
               from.begin() + static_cast<std::ptrdiff_t>(at + static_cast<size_t>(chunk)));
    at += static_cast<size_t>(chunk);
    out.insert(out.end(), {kSearch, 0, 0, 0xFF, 0xFF, 2, 0});
    out.push_back(kCopy);
    word(out, r * 37);
    word(out, 0xFFFF);
    out.push_back(kPadding);
    word(out, r * 11);
    word(out, 0xFFFF);
    out.push_back(kDiscard);
    word(out, chunk / 2 + r);
  }
  return out;
}

// The PES packets of a back-to-back stream, the separator between them.
bytes separated_packets(const bytes& stream) {
  std::vector<bytes> packets;
  for (std::span<const uint8_t> packet : qtest::split_pes_packets(stream)) packets.emplace_back(packet.begin(), packet.end());
  bytes out = streams(0, packets);
  out.erase(out.begin());  // no control byte
  return out;
}

void write(const fs::path& folder, const std::string& name, const bytes& data) {
  fs::create_directories(folder);
  std::ofstream out(folder / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!out) {
    std::fprintf(stderr, "quorix_fuzz_seeds: cannot write %s\n", (folder / name).c_str());
    std::exit(1);
  }
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: quorix_fuzz_seeds SAMPLE.ts OUTPUT_FOLDER [SUBTITLES.ts]\n");
    return 2;
  }
  qtest::TsReassembly ts = qtest::reassemble_ts(qtest::read_binary_file(argv[1]));
  const bytes& video = ts.pids[kVideoPid].bytes;
  const bytes& mpa = ts.pids[kMpegAudioPid].bytes;
  const bytes& ac3 = ts.pids[kAc3Pid].bytes;
  if (video.empty() || mpa.empty() || ac3.empty()) {
    std::fprintf(stderr, "quorix_fuzz_seeds: %s lacks a stream\n", argv[1]);
    return 1;
  }
  const fs::path out(argv[2]);
  const bytes later_video = second_sequence(video);
  bytes video_with_two = prefix(video, 40 * kKiB);
  video_with_two.insert(video_with_two.end(), later_video.begin(), later_video.end());

  write(out / "stream_type", "video", prefix(video, 16 * kKiB));
  write(out / "stream_type", "mpeg_audio", prefix(mpa, 8 * kKiB));
  write(out / "stream_type", "ac3", prefix(ac3, 8 * kKiB));
  write(out / "video_scanner", "video_4k", prefix(video, 4 * kKiB));
  write(out / "video_scanner", "video_64k", prefix(video, 64 * kKiB));
  write(out / "video_scanner", "video_two_sequences", video_with_two);
  write(out / "audio_scanner", "mpeg_audio", prefix(mpa, 16 * kKiB));
  write(out / "audio_scanner", "ac3", prefix(ac3, 16 * kKiB));
  write(out / "packs", "video_mpa_ac3",
        streams(kRunToTheEnd, {prefix(video, 96 * kKiB), prefix(mpa, 6 * kKiB), prefix(ac3, 12 * kKiB)}));
  write(out / "packs", "video_ac3_stop", streams(kStopAtFirstSequenceHeader, {prefix(video, 32 * kKiB), prefix(ac3, 8 * kKiB)}));
  write(out / "packs", "two_sequences_stop",
        streams(kStopAtSecond, {video_with_two, prefix(mpa, 16 * kKiB), prefix(ac3, 40 * kKiB)}));
  write(out / "packs", "two_sequences_file_change",
        streams(kFileChanges, {video_with_two, prefix(ac3, 40 * kKiB), prefix(mpa, 16 * kKiB)}));
  write(out / "stream_files", "pes", streams(0, {prefix(video, 96 * kKiB), prefix(mpa, 8 * kKiB), prefix(ac3, 8 * kKiB)}));
  write(out / "stream_files", "raw", streams(kRaw, {prefix(mpa, 16 * kKiB), prefix(ac3, 16 * kKiB)}));
  write(out / "ring_buffer", "video", ring_operations(video, 1000, 256, 60));
  write(out / "ring_buffer", "ac3", ring_operations(ac3, 300, 200, 40));
  // The teletext test material's PES packets: a control byte, then the packets as served.
  qtest::TsReassembly teletext = qtest::reassemble_ts(ttx::sample_stream(ttx::kSampleFirstPts));
  const bytes& pages = teletext.pids[kTeletextPid].bytes;
  for (const auto& [name, control] : {std::pair{"default_pages", kDefaultPages}, {"chosen_pages_cut", kChosenPagesCutEveryFrame}}) {
    bytes seed{control};
    seed.insert(seed.end(), pages.begin(), pages.end());
    write(out / "teletext_decoder", name, seed);
  }
  if (argc == 4) {
    qtest::TsReassembly subtitles = qtest::reassemble_ts(qtest::read_binary_file(argv[3]));
    const bytes& dvb = subtitles.pids[kDvbSubtitlePid].bytes;
    if (dvb.empty()) {
      std::fprintf(stderr, "quorix_fuzz_seeds: %s lacks PID 0x204\n", argv[3]);
      return 1;
    }
    write(out / "dvb_subtitle", "sample_cues", separated_packets(dvb));
  }
  return 0;
}
