// The end-to-end test's driver: the PES stream of a DVB subtitle PID in, through the decoder and
// the sub-picture encoder, out as a minimal program stream (a pack header and one private stream 1
// packet of sub-stream 0x20 per unit) that ffmpeg's dvdsub decoder reads, with the palette
// beside it. One line per unit: its start and end in 90 kHz ticks.
//
// usage: subtitle_transcode SUBTITLES.pes OUT.mpg PALETTE.rgb
#include <cstdio>
#include <cstring>
#include <vector>

#include "index/header_fields.h"
#include "index/pes_header.h"
#include "index/stream_ids.h"
#include "support/pes_packets.h"
#include "subtitle/dvb_subtitle_decoder.h"
#include "subtitle/subpicture_encoder.h"
#include "subtitle/subpicture_unit.h"
#include "support/file_contents.h"

namespace {
constexpr int kPackHeaderSize = 14;
constexpr uint8_t kMuxRate[] = {0x01, 0x89, 0xC3};  // 25200 units of 50 bytes/s, marker bits
constexpr uint8_t kNoStuffing = 0xF8;
constexpr int kSubstreamIdSize = 1;
constexpr double kScrLead = 9000;  // the pack arrives 0.1 s before its unit shows

void put_pack_header(std::vector<uint8_t>& out, double scr) {
  const size_t at = out.size();
  out.resize(at + kPackHeaderSize);
  write_packet_start(&out[at], stream_id::pack_start);
  fill_pack_scr(&out[at], scr < 0 ? 0 : scr);
  std::memcpy(&out[at + 10], kMuxRate, sizeof kMuxRate);
  out[at + 13] = kNoStuffing;
}

void put_unit(std::vector<uint8_t>& out, const subpicture_unit& unit) {
  put_pack_header(out, unit.pts - kScrLead);
  const size_t at = out.size();
  out.resize(at + kPesHeaderWithPtsSize);
  write_pes_header(&out[at], stream_id::private_stream_1, kPtsOnlyFlags, kPtsFieldSize);
  fill_pes_pts(&out[at], unit.pts);
  out.push_back(subpicture::kFirstSubstream);
  out.insert(out.end(), unit.bytes.begin(), unit.bytes.end());
  fill_pes_len(&out[at], static_cast<int>(kPesHeaderWithPtsSize - kPesLengthFieldEnd + kSubstreamIdSize + unit.bytes.size()));
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: subtitle_transcode SUBTITLES.pes OUT.mpg PALETTE.rgb\n");
    return 2;
  }
  const std::vector<uint8_t> stream = qtest::read_binary_file(argv[1]);
  dvb_subtitle_decoder decoder;
  subpicture_encoder encoder;
  std::vector<uint8_t> program;
  auto take = [&] {
    for (const display_event& event : decoder.take_events()) {
      if (const std::optional<subpicture_unit> unit = encoder.push(event)) {
        std::printf("unit %.0f %.0f %zu\n", unit->pts, event.pts, unit->bytes.size());
        put_unit(program, *unit);
      } else if (!encoder.problem().empty()) {
        std::fprintf(stderr, "%s\n", encoder.problem().c_str());
      }
    }
  };
  for (std::span<const uint8_t> packet : qtest::split_pes_packets(stream)) {
    decoder.push(packet);
    take();
  }
  decoder.finish();
  take();
  if (decoder.malformed_display_sets() != 0) std::fprintf(stderr, "%d malformed display sets\n", decoder.malformed_display_sets());
  std::FILE* f = std::fopen(argv[2], "wb");
  if (f == nullptr || std::fwrite(program.data(), 1, program.size(), f) != program.size() || std::fclose(f) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  if (!write_palette_file(encoder.palette(), argv[3])) {
    std::perror(argv[3]);
    return 1;
  }
  return 0;
}
