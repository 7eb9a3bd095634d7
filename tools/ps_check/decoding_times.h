// When each coded picture of a video stream is decoded, where the stream does not say it: a
// picture's DTS (its PTS where it has no DTS and decoding equals display: B-pictures, and streams
// without them) is read, every other picture's decoding time follows from the nearest stamped
// picture of its group of pictures, one picture period per picture in decoding order. A PTS of an
// I- or P-picture without DTS (display after decoding) is turned into its decoding time with the
// group's reorder delay, which its B-pictures show (decoding position less display position).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "video_pictures.h"

namespace ps_check {

// Times in units of 1 / (90000 * `per_tick`) seconds; none where no picture carries a stamp.
std::vector<std::optional<std::int64_t>> decoding_times(const std::vector<CodedPicture>& pictures,
                                                        std::int64_t per_tick);

// A field's duration (half the frame period) in 90 kHz ticks; 25 Hz frames without a known code.
double field_period_ticks(std::uint8_t frame_rate_code);

}  // namespace ps_check
