/*
 * Finds MPEG audio frames and derives their length, sample rate and byte rate from the four header
 * bytes. The three derivations share read_fields, which rejects a header before any table is
 * indexed or any division made, so an invalid header yields 0 or nothing.
 */
#include "index/mpeg_audio_frame.h"

#include "index/header_fields.h"

namespace {
constexpr uint8_t kSyncByte = 0xFF;
constexpr uint8_t kSyncMask = 0xFC;
constexpr int kTail = 4;
}  // namespace

int find_mpeg_audio_frame_start(const uint8_t* bytes, int count) {
  for (int i = 0; i < count - kTail; ++i) {
    if (bytes[i] == kSyncByte && (bytes[i + 1] & kSyncMask) == kSyncMask) return i;
  }
  return -1;
}

namespace {
constexpr int kVersionMpeg1 = 3, kVersionReserved = 1;
constexpr int kLayerI = 3, kLayerIII = 1;
constexpr int kFreeFormat = 0, kBadBitrate = 15;
constexpr int kReservedSampleRate = 3;

// kbit/s by bitrate index: MPEG-1 layers I, II, III; then MPEG-2/2.5 layer I and layers II/III.
constexpr int kBitrates[5][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};
constexpr int kMpeg1SampleRates[3] = {44100, 48000, 32000};
}  // namespace

namespace {
struct frame_fields {
  bool mpeg1;
  int layer;
  int bitrate;  // bit/s
  int sample_rate;
  int padding;
};

std::optional<frame_fields> read_fields(const uint8_t* h) {
  if (h[0] != kSyncByte || (h[1] & 0xE0) != 0xE0) return std::nullopt;
  int version = (h[1] >> 3) & 3;
  int layer = (h[1] >> 1) & 3;
  int bitrate_index = h[2] >> 4;
  int rate_index = (h[2] >> 2) & 3;
  // Free format states no bitrate, so no length could be computed; index 15 and sample rate 3
  // would read past the tables.
  if (version == kVersionReserved || layer == 0 || bitrate_index == kFreeFormat || bitrate_index == kBadBitrate ||
      rate_index == kReservedSampleRate) {
    return std::nullopt;
  }
  bool mpeg1 = version == kVersionMpeg1;
  // Layer codes run backwards (3 is layer I), so 3 - layer picks rows 0 to 2.
  int table = mpeg1 ? 3 - layer : (layer == kLayerI ? 3 : 4);
  return frame_fields{mpeg1, layer, kBitrates[table][bitrate_index] * 1000,
                      kMpeg1SampleRates[rate_index] >> (mpeg1 ? 0 : (version == 2 ? 1 : 2)), (h[2] >> 1) & 1};
}
constexpr double kBitsPerByte = 8;
}  // namespace

int mpeg_audio_frame_length(const uint8_t* h) {
  auto f = read_fields(h);
  if (!f) return 0;
  if (f->layer == kLayerI) return (12 * f->bitrate / f->sample_rate + f->padding) * 4;
  int samples_factor = (f->layer == kLayerIII && !f->mpeg1) ? 72 : 144;
  // Layer II at 192 kbit/s and 48000 Hz: 144 * 192000 / 48000 = 576 bytes, plus one if padded.
  return samples_factor * f->bitrate / f->sample_rate + f->padding;
}

std::optional<int> mpeg_audio_sample_rate(const uint8_t* h) {
  auto f = read_fields(h);
  if (!f) return std::nullopt;
  return f->sample_rate;
}

std::optional<double> mpeg_audio_ticks_per_byte(const uint8_t* h) {
  auto f = read_fields(h);
  if (!f) return std::nullopt;
  return kTicksPerSecond * kBitsPerByte / f->bitrate;
}
