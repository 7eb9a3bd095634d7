/*
 * Reads frame size, sample rate and time per byte from the first six bytes of an AC-3 sync frame.
 * ac3_frame_bytes does the validating: the other two functions call it first and use the rate
 * table only once it has accepted the header.
 */
#include "index/ac3_frame.h"

#include "index/header_fields.h"

namespace {
constexpr uint8_t kSyncWord0 = 0x0B;
constexpr uint8_t kSyncWord1 = 0x77;
constexpr int kSamplesPerFrame = 1536;
constexpr int kMaxAc3Bsid = 10;  // higher values are E-AC-3, whose frames are sized differently
constexpr int kBytesPerWord = 2;

constexpr int kSampleRates[] = {48000, 44100, 32000};
// Frame sizes in 16-bit words by frmsizecod, one column per sample rate.
constexpr int kFrameWords[38][3] = {
    {64, 69, 96},       {64, 70, 96},       {80, 87, 120},      {80, 88, 120},      {96, 104, 144},
    {96, 105, 144},     {112, 121, 168},    {112, 122, 168},    {128, 139, 192},    {128, 140, 192},
    {160, 174, 240},    {160, 175, 240},    {192, 208, 288},    {192, 209, 288},    {224, 243, 336},
    {224, 244, 336},    {256, 278, 384},    {256, 279, 384},    {320, 348, 480},    {320, 349, 480},
    {384, 417, 576},    {384, 418, 576},    {448, 487, 672},    {448, 488, 672},    {512, 557, 768},
    {512, 558, 768},    {640, 696, 960},    {640, 697, 960},    {768, 835, 1152},   {768, 836, 1152},
    {896, 975, 1344},   {896, 976, 1344},   {1024, 1114, 1536}, {1024, 1115, 1536}, {1152, 1253, 1728},
    {1152, 1254, 1728}, {1280, 1393, 1920}, {1280, 1394, 1920},
};
}  // namespace

int ac3_frame_bytes(const uint8_t* bytes, int count) {
  if (count < kAc3SyncInfoSize || bytes[0] != kSyncWord0 || bytes[1] != kSyncWord1) return 0;
  // Example: bytes[4] = 0x1C gives fscod 0 and frmsizecod 28, so the table yields 768 words, a
  // frame of 1536 bytes.
  int fscod = bytes[4] >> 6;
  int frmsizecod = bytes[4] & 0x3F;
  int bsid = bytes[5] >> 3;
  // These limits also keep the lookups in bounds: fscod 3 has no column or rate, and codes from 38
  // on have no row.
  if (fscod >= 3 || frmsizecod >= 38 || bsid > kMaxAc3Bsid) return 0;
  return kFrameWords[frmsizecod][fscod] * kBytesPerWord;
}

std::optional<int> ac3_sample_rate(const uint8_t* bytes, int count) {
  if (ac3_frame_bytes(bytes, count) == 0) return std::nullopt;
  return kSampleRates[bytes[4] >> 6];
}

std::optional<double> ac3_ticks_per_byte(const uint8_t* bytes, int count) {
  int frame_bytes = ac3_frame_bytes(bytes, count);
  if (frame_bytes == 0) return std::nullopt;
  // At 48000 Hz a frame lasts 1536 * 90000 / 48000 = 2880 ticks; spread over 1536 bytes that is
  // 1.875 ticks per byte.
  double frame_ticks = kSamplesPerFrame * kTicksPerSecond / kSampleRates[bytes[4] >> 6];
  return frame_ticks / frame_bytes;
}
