/*
 * Scans a video stream byte by byte for start codes and turns them into a list of coded pictures.
 * The scanning state is kept between calls of feed, so a start code or header may be split across
 * packets. start_code gathers the headers in front of a picture into one unit and adds it to the
 * list at the picture start code; header_complete fills in the remaining fields once enough header
 * bytes have arrived.
 */
#include "video_pictures.h"

#include "constants.h"

namespace ps_check {

namespace {

constexpr std::uint8_t kPictureStartCode = 0x00;
constexpr std::uint8_t kExtensionStartCode = 0xB5;
constexpr std::uint8_t kGroupStartCode = 0xB8;
constexpr std::uint8_t kPictureCodingExtensionId = 0x8;
constexpr std::uint8_t kFramePicture = 0x3;

// Bytes after the start code that each header needs read: the frame rate code in the 4th of a
// sequence header, temporal_reference and picture_coding_type in the first 2 of a picture
// header, picture_structure in the 3rd of a picture coding extension.
std::size_t bytes_wanted(std::uint8_t code) {
  switch (code) {
    case kSequenceHeaderCode: return 4;
    case kPictureStartCode: return 2;
    case kExtensionStartCode: return 3;
    default: return 0;
  }
}

}  // namespace

void PictureFinder::feed(Bytes payload, const PacketStamps& stamps) {
  // A start code can begin in one packet and end in the next, so the earlier packet's range and
  // stamps must still be there for stamps_at.
  previous_packet_ = current_packet_;
  current_packet_ = {position_, position_ + payload.size(), stamps};
  for (const std::uint8_t byte : payload) {
    // Comes before the start code check so that the code byte itself is not collected: start_code
    // sets reading_wanted_ only after this test.
    if (reading_wanted_ != 0) {
      reading_.push_back(byte);
      if (reading_.size() == reading_wanted_) header_complete();
    }
    if (code_next_) {
      code_next_ = false;
      start_code(byte, code_at_);
    } else if (byte == 0x01 && zeros_ >= 2) {
      code_next_ = true;
      // position_ is that of the 01 byte here: for 00 00 01 at 10, 11 and 12, the code begins at
      // 10.
      code_at_ = position_ - 2;
    }
    zeros_ = byte == 0 ? zeros_ + 1 : 0;
    ++position_;
  }
}

PacketStamps PictureFinder::stamps_at(std::uint64_t at) {
  for (StampedRange* range : {&current_packet_, &previous_packet_}) {
    if (at >= range->begin && at < range->end) {
      const PacketStamps stamps = range->stamps;
      range->stamps = {};  // a PTS belongs to the first picture that begins in its packet
      return stamps;
    }
  }
  return {};
}

void PictureFinder::start_code(std::uint8_t code, std::uint64_t at) {
  reading_wanted_ = 0;
  const bool unit_header = code == kSequenceHeaderCode || code == kGroupStartCode || code == kPictureStartCode;
  // The first header of a unit fixes its start. A sequence header at 0, a group header at 150 and
  // a picture header at 158 give one picture with start 0 and both flags set.
  if (unit_header && !open_headers_) {
    open_headers_ = true;
    next_ = CodedPicture{};
    next_.start = at;
  }
  if (code == kSequenceHeaderCode) next_.sequence_header = true;
  if (code == kGroupStartCode) next_.gop_header = true;
  if (code == kPictureStartCode) {
    open_headers_ = false;
    next_.stamps = stamps_at(at);
    pictures_.push_back(next_);
    in_picture_ = true;
  }
  reading_code_ = code;
  reading_wanted_ = bytes_wanted(code);
  reading_.clear();
}

void PictureFinder::header_complete() {
  reading_wanted_ = 0;
  switch (reading_code_) {
    case kSequenceHeaderCode:
      frame_rate_code_ = reading_[3] & 0x0F;
      break;
    case kPictureStartCode: {
      CodedPicture& picture = pictures_.back();
      // Ten bits over two bytes: 0x01 0x50 gives 4 | 1 = 5, and the next three bits give type 2,
      // predicted.
      picture.temporal_reference = static_cast<unsigned>(reading_[0]) << 2 | reading_[1] >> 6;
      picture.type = static_cast<PictureType>((reading_[1] >> 3) & 0x7);
      picture.frame_rate_code = frame_rate_code_;
      break;
    }
    case kExtensionStartCode:
      // While headers are open, an extension belongs to the coming unit, not to the last picture.
      // in_picture_ also guarantees that the list is not empty.
      if ((reading_[0] >> 4) == kPictureCodingExtensionId && in_picture_ && !open_headers_)
        pictures_.back().field = (reading_[2] & 0x3) != kFramePicture;
      break;
    default:
      break;
  }
}

}  // namespace ps_check
