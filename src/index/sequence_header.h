#pragma once
// The fields of an MPEG video sequence header (ISO/IEC 13818-2 6.2.2.1) that say what format the
// picture has: its size, aspect ratio, frame rate and the bit rate the header declares.
#include <cstddef>
#include <cstdint>
#include <optional>

struct sequence_header_fields {
  int width = 0;                 // horizontal_size_value
  int height = 0;                // vertical_size_value
  int aspect_ratio_code = 0;     // aspect_ratio_information: 2 is 4:3, 3 is 16:9
  int frame_rate_code = 0;       // frame_rate_code: 3 is 25, 4 is 30000/1001
  int64_t bit_rate = 0;          // bit_rate_value in bit/s; 0 where the header leaves it open
  bool operator==(const sequence_header_fields&) const = default;
};

inline constexpr int kAspectRatio4to3 = 2;
inline constexpr int kAspectRatio16to9 = 3;
inline constexpr int kFrameRate25 = 3;
inline constexpr int kFrameRate30000by1001 = 4;

// The fields of the sequence header whose start code begins at bytes; none when size is too small.
std::optional<sequence_header_fields> read_sequence_header(const uint8_t* bytes, size_t size);

// The fields of the first sequence header within size bytes (a pack, a unit's start); none when no
// whole one is there.
std::optional<sequence_header_fields> find_sequence_header(const uint8_t* bytes, size_t size);

// Frames per second of a frame_rate_code; 0 for a reserved one.
double frame_rate_of_code(int frame_rate_code);
