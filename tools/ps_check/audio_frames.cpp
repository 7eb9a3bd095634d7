#include "audio_frames.h"

#include <algorithm>

namespace ps_check {

namespace {

constexpr int kMpegBitrates[5][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1 layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG-1 layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG-1 layer III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG-2 layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG-2 layers II, III
};
constexpr int kMpegRates[3] = {44100, 48000, 32000};
constexpr int kAc3Rates[3] = {48000, 44100, 32000};
// AC-3 frame sizes in 16-bit words by frmsizecod / 2 at 48, 44.1 and 32 kHz (odd codes at
// 44.1 kHz add one word).
constexpr int kAc3Words[19][3] = {
    {64, 69, 96},     {80, 87, 120},    {96, 104, 144},   {112, 121, 168},  {128, 139, 192},
    {160, 174, 240},  {192, 208, 288},  {224, 243, 336},  {256, 278, 384},  {320, 348, 480},
    {384, 417, 576},  {448, 487, 672},  {512, 557, 768},  {640, 696, 960},  {768, 835, 1152},
    {896, 975, 1344}, {1024, 1114, 1536}, {1152, 1253, 1728}, {1280, 1393, 1920},
};

}  // namespace

std::optional<FrameHeader> parse_mpeg_audio_header(const std::uint8_t* h) {
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return std::nullopt;
  const int version = (h[1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
  const int layer = 4 - ((h[1] >> 1) & 3);
  const int bitrate_index = h[2] >> 4;
  const int rate_index = (h[2] >> 2) & 3;
  if (version == 1 || layer == 4 || bitrate_index == 0 || bitrate_index == 15 || rate_index == 3)
    return std::nullopt;
  const bool mpeg1 = version == 3;
  const int table = mpeg1 ? layer - 1 : (layer == 1 ? 3 : 4);
  const int bitrate = kMpegBitrates[table][bitrate_index] * 1000;
  const int rate = kMpegRates[rate_index] / (mpeg1 ? 1 : version == 2 ? 2 : 4);
  const int padding = (h[2] >> 1) & 1;
  const int samples = layer == 1 ? 384 : (layer == 3 && !mpeg1) ? 576 : 1152;
  FrameHeader header;
  header.length = layer == 1 ? static_cast<std::size_t>((12 * bitrate / rate + padding) * 4)
                             : static_cast<std::size_t>(samples / 8 * bitrate / rate + padding);
  header.ticks = samples * 90000.0 / rate;
  return header;
}

std::optional<FrameHeader> parse_ac3_header(const std::uint8_t* h) {
  if (h[0] != 0x0B || h[1] != 0x77) return std::nullopt;
  const int fscod = h[4] >> 6;
  const int frmsizecod = h[4] & 0x3F;
  if (fscod == 3 || frmsizecod >= 38 || (h[5] >> 3) > 10) return std::nullopt;
  int words = kAc3Words[frmsizecod / 2][fscod];
  if (fscod == 1 && (frmsizecod & 1)) ++words;
  FrameHeader header;
  header.length = static_cast<std::size_t>(words) * 2;
  header.ticks = 1536 * 90000.0 / kAc3Rates[fscod];
  return header;
}

std::optional<FrameHeader> FrameFollower::header_at(const std::vector<std::uint8_t>& bytes,
                                                    std::size_t at) const {
  if (at + header_size() > bytes.size()) return std::nullopt;
  return ac3_ ? parse_ac3_header(bytes.data() + at) : parse_mpeg_audio_header(bytes.data() + at);
}

FrameFollower::Result FrameFollower::feed(Bytes payload) {
  // Work on the previous payload's unread tail followed by this payload.
  std::vector<std::uint8_t> bytes = tail_;
  const std::size_t base = bytes.size();
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  Result result;
  // Synced: the next frame start, which a kept tail (a split header) begins with.
  std::size_t at = pending_;
  if (synced_ && base == 0 && pending_ > payload.size()) {
    pending_ -= payload.size();
    tail_.clear();
    return result;
  }
  if (!synced_) at = 0;
  while (at < bytes.size()) {
    std::optional<FrameHeader> header = header_at(bytes, at);
    if (!header && at + header_size() > bytes.size() && synced_) {
      // The frame begins here; its header ends in the next payload.
      if (at >= base) {
        result.starts.push_back(at - base);
        result.ticks.push_back(last_ticks_);
      }
      break;
    }
    if (synced_ && !header) {
      result.lost = true;
      synced_ = false;
    }
    if (!synced_) {
      // Search: a header whose successor is a header too, or whose frame runs past these bytes.
      std::optional<FrameHeader> next = header ? header_at(bytes, at + header->length) : std::nullopt;
      const bool beyond = header && at + header->length + header_size() > bytes.size();
      if (!header || (!next && !beyond)) {
        if (at + header_size() > bytes.size()) break;
        ++at;
        continue;
      }
      synced_ = true;
    }
    if (at >= base) {
      result.starts.push_back(at - base);
      result.ticks.push_back(header->ticks);
    }
    last_ticks_ = header->ticks;
    at += header->length;
  }
  if (synced_ && at >= bytes.size()) {
    pending_ = at - bytes.size();
    tail_.clear();
  } else {
    // The bytes from `at` on: a split header (synced) or the unsearched rest.
    const std::size_t keep = std::min(bytes.size() - std::min(at, bytes.size()), header_size() - 1);
    const std::size_t from = synced_ ? at : bytes.size() - keep;
    tail_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end());
    pending_ = 0;
  }
  return result;
}

}  // namespace ps_check
