/*
 * Decodes the PES header in two stages. read_pes_prefix finds the stream id and length, which is
 * enough to step over a packet; parse_pes_header builds on it and adds flags, time stamps and the
 * payload position. Damaged time stamps or marker bits are reported but still give a header, while
 * one that does not fit gives nullopt.
 */
#include "pes_header.h"

#include "constants.h"
#include "format.h"
#include "timestamps.h"

namespace ps_check {

namespace {

// Together with padding and private stream 2, these are the ids whose data follows the length
// field directly.
constexpr std::uint8_t kProgramStreamMapId = 0xBC;
constexpr std::uint8_t kEcmStreamId = 0xF0;
constexpr std::uint8_t kEmmStreamId = 0xF1;
constexpr std::uint8_t kDsmccStreamId = 0xF2;
constexpr std::uint8_t kTypeEStreamId = 0xF8;
constexpr std::uint8_t kDirectoryStreamId = 0xFF;

// Values of the two PTS_DTS_flags bits after the shift: a byte 7 of 0x80 gives 2, 0xC0 gives 3.
constexpr unsigned kPtsOnly = 0x2;
constexpr unsigned kPtsAndDts = 0x3;
constexpr unsigned kForbiddenDtsOnly = 0x1;

// Leaves pts and dts empty where they are absent or damaged, so callers have to test them.
void read_timestamps(Bytes packet, PesHeader& header, Findings& findings) {
  const unsigned flags = header.flags2 >> kPtsDtsFlagsShift;
  if (flags == kForbiddenDtsOnly) {
    findings.push_back({"PTS_DTS_flags 01 is forbidden", hex_byte(header.flags2)});
    return;
  }
  if (flags != kPtsOnly && flags != kPtsAndDts) return;
  const std::size_t needed = (flags == kPtsAndDts) ? 2 * kPtsSize : kPtsSize;
  // The caller has already made sure that header_data_length fits the packet, so passing this test
  // also keeps the reads below inside it. A longer header is fine here.
  if (header.header_data_length < needed) {
    findings.push_back({"PES header too short for its timestamps",
                        "header_data_length " + std::to_string(header.header_data_length)});
    return;
  }
  // The prefix bits of a PTS depend on whether a DTS follows, so the expected value has to be
  // chosen from the flags.
  const std::uint8_t pts_prefix = (flags == kPtsAndDts) ? kPtsWithDtsPrefix : kPtsOnlyPrefix;
  header.pts = decode_pts(packet, kPesFixedHeaderSize, pts_prefix);
  if (!header.pts)
    findings.push_back({"bad PTS prefix or marker bits",
                        hex_bytes(packet, kPesFixedHeaderSize, kPtsSize)});
  if (flags != kPtsAndDts) return;
  // Decoded even if the PTS was damaged; each is reported separately.
  header.dts = decode_pts(packet, kPesFixedHeaderSize + kPtsSize, kDtsPrefix);
  if (!header.dts)
    findings.push_back({"bad DTS prefix or marker bits",
                        hex_bytes(packet, kPesFixedHeaderSize + kPtsSize, kPtsSize)});
}

}  // namespace

std::size_t PesPrefix::total_size() const { return kPesPrefixSize + packet_length; }

std::optional<PesPrefix> read_pes_prefix(Bytes data, std::size_t offset) {
  if (!has_range(data, offset, kPesPrefixSize)) return std::nullopt;
  if (data[offset] != 0x00 || data[offset + 1] != 0x00 || data[offset + 2] != 0x01)
    return std::nullopt;
  const std::uint8_t stream_id = data[offset + 3];
  // Start codes below this belong to other units, such as the pack header (ba), the system header
  // (bb) or a video sequence header (b3).
  if (stream_id < kLowestStreamId) return std::nullopt;
  PesPrefix prefix;
  prefix.stream_id = stream_id;
  prefix.packet_length = static_cast<std::size_t>(*read_be(data, offset + 4, 2));
  return prefix;
}

bool stream_has_optional_header(std::uint8_t stream_id) {
  switch (stream_id) {
    case kProgramStreamMapId:
    case kPaddingStreamId:
    case kPrivateStream2Id:
    case kEcmStreamId:
    case kEmmStreamId:
    case kDsmccStreamId:
    case kTypeEStreamId:
    case kDirectoryStreamId:
      return false;
    default:
      return true;
  }
}

std::optional<PesHeader> parse_pes_header(Bytes packet, Findings& findings) {
  const auto prefix = read_pes_prefix(packet, 0);
  if (!prefix) return std::nullopt;
  PesHeader header;
  header.prefix = *prefix;
  header.payload_offset = kPesPrefixSize;
  // For these streams the payload begins right after the prefix, and reading flags would misread
  // payload bytes.
  if (!stream_has_optional_header(prefix->stream_id)) return header;

  const auto does_not_fit = [&] {
    findings.push_back({"PES header does not fit its packet",
                        "PES_packet_length " + std::to_string(prefix->packet_length)});
    return std::nullopt;
  };
  if (packet.size() < kPesFixedHeaderSize) return does_not_fit();
  header.has_optional_header = true;
  header.flags1 = packet[6];
  header.flags2 = packet[7];
  header.header_data_length = packet[8];
  // The length counts the bytes after the fixed part: 9 fixed bytes and a length of 10 put the
  // payload at byte 19.
  header.payload_offset = kPesFixedHeaderSize + header.header_data_length;
  // Equality passes: it is a packet with a header and no payload.
  if (header.payload_offset > packet.size()) return does_not_fit();

  if ((header.flags1 & kPesMarkerMask) != kPesMarkerBits)
    findings.push_back({"PES header lacks its '10' marker bits", hex_byte(header.flags1)});
  read_timestamps(packet, header, findings);
  return header;
}

}  // namespace ps_check
