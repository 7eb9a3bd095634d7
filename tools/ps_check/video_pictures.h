// The coded pictures of an MPEG-2 video stream (ISO/IEC 13818-2), found in its bytes packet by
// packet: where each access unit begins, and what the decoding model needs to know of it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "bytes.h"

namespace ps_check {

enum class PictureType : std::uint8_t { unknown = 0, intra = 1, predicted = 2, bidirectional = 3 };

// PTS and DTS of a packet, in 90 kHz ticks on an unwrapped clock.
struct PacketStamps {
  std::optional<std::int64_t> pts;
  std::optional<std::int64_t> dts;
};

struct CodedPicture {
  std::uint64_t start = 0;  // stream position of the unit's first header
  bool sequence_header = false;
  bool gop_header = false;
  unsigned temporal_reference = 0;
  PictureType type = PictureType::unknown;
  bool field = false;                 // a field picture: half a frame period
  std::uint8_t frame_rate_code = 0;   // of the latest sequence header; 0: none yet
  PacketStamps stamps;                // of the packet in which its picture start code begins
};

class PictureFinder {
 public:
  // The next payload of the stream and its packet's time stamps.
  void feed(Bytes payload, const PacketStamps& stamps);
  const std::vector<CodedPicture>& pictures() const { return pictures_; }
  std::uint64_t position() const { return position_; }

 private:
  struct StampedRange {
    std::uint64_t begin = 0, end = 0;
    PacketStamps stamps;
  };
  void start_code(std::uint8_t code, std::uint64_t at);
  void header_complete();
  PacketStamps stamps_at(std::uint64_t at);

  std::vector<CodedPicture> pictures_;
  std::uint64_t position_ = 0;
  unsigned zeros_ = 0;
  bool code_next_ = false;
  std::uint64_t code_at_ = 0;
  // A header whose first bytes after its start code are still being read.
  std::uint8_t reading_code_ = 0;
  std::size_t reading_wanted_ = 0;
  std::vector<std::uint8_t> reading_;
  // Headers of the unit being gathered, before its picture start code.
  bool open_headers_ = false;
  CodedPicture next_;
  bool in_picture_ = false;  // the last unit's picture start code was seen
  std::uint8_t frame_rate_code_ = 0;
  StampedRange previous_packet_, current_packet_;
};

}  // namespace ps_check
