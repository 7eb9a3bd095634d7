#pragma once
// Where a video stream's next access unit (one picture per PES packet) is expected on the time
// line, measured in decoding order, so that B-picture reordering puts nothing off:
// - a unit that came with a DTS: one frame period per unit after the last unit whose decoding time
//   is known (its DTS, or the PTS of a B-picture, decoded when shown), plus its own PTS - DTS;
// - otherwise, by its picture's temporal_reference: the group of pictures' display course (the
//   time of its temporal_reference 0, one group after the group before), plus one frame period
//   per temporal_reference;
// - without either, one frame period per unit after the last unit with a time stamp (a group start
//   one group after the last group start).
#include <cstdint>
#include <optional>

// The frame period in 90 kHz ticks that a sequence header announces (frame_rate_code, ISO/IEC
// 13818-2 6.3.3, Table 6-4); none for a forbidden or reserved code or too short a header.
std::optional<double> sequence_header_frame_ticks(const uint8_t* header, int size);
inline constexpr int kSequenceHeaderRateBytes = 8;  // start code to frame_rate_code

enum class picture_type : uint8_t { intra = 1, predicted = 2, bidirectional = 3 };

struct picture_header {
  int temporal_reference;
  picture_type type;
};
// The first picture header among count bytes (ISO/IEC 13818-2 6.2.3); none when none is complete.
std::optional<picture_header> first_picture_header(const uint8_t* bytes, int count);
// Bytes from a unit's start that hold its picture header: after a sequence header with both
// quantiser matrices, its extensions and a GOP header.
inline constexpr int kPictureHeaderSearchBytes = 512;

// What the course knows of a unit.
struct video_unit_facts {
  bool group_start = false;                // begins with a sequence header or a GOP header
  std::optional<picture_header> picture;   // when read
  std::optional<double> dts_lead;          // received PTS - DTS, when it came with a DTS
};

class video_course {
 public:
  // One more unit taken.
  void next_unit(const video_unit_facts& unit);
  std::optional<double> expected() const;
  // The expectation comes from the decoding course: it holds to the tick, whatever the bytes of
  // the picture header say.
  bool by_decoding_course() const;
  // The current unit's placed time stamp.
  void placed(double pts);
  void set_frame_ticks(double ticks) { frame_ticks_ = ticks; }
  double frame_ticks() const { return frame_ticks_; }

 private:
  struct anchor {
    std::optional<double> time;
    int32_t units_since = 0;
  };
  std::optional<double> from(const anchor& a) const;

  double frame_ticks_ = 3600;  // 25 Hz until a sequence header tells
  video_unit_facts unit_;      // the current unit
  anchor decoding_;            // the last unit whose decoding time is known, and that time
  std::optional<double> group_display_;  // time of the current group's temporal_reference 0
  std::optional<double> display_seen_;   // what the last placed picture made of it
  int32_t group_units_ = 0;              // units of the current group so far
  anchor last_;                // the last unit with a time stamp
  anchor last_group_;          // the last group start with a time stamp
};
