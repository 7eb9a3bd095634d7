/*
 * Checks a single pack and describes what it holds in a PackInfo. The walk goes from the pack
 * header to an optional system header and on to one PES packet, each step giving the offset at
 * which the next begins. Deviations go to the findings and the walk continues; it ends early only
 * where the next structure cannot be located or read. No state is kept between packs: rules on
 * their order belong to NavigationRules, which works on the PackInfo returned here.
 */
#include "pack_check.h"

#include <algorithm>

#include "constants.h"
#include "format.h"
#include "navigation_pack.h"
#include "pes_header.h"
#include "stream_ids.h"
#include "subpicture_unit.h"

namespace ps_check {

namespace {

constexpr std::uint8_t kStuffingLengthMask = 0x07;
constexpr std::size_t kPtsHeaderDataLength = kPtsSize;
constexpr std::size_t kPtsDtsHeaderDataLength = 2 * kPtsSize;

// Indexes the pack directly, so it relies on check_pack having made sure that a whole pack header
// is there. With a bad SCR, info.scr stays empty.
void check_pack_header(Bytes pack, PackInfo& info, Findings& findings) {
  info.scr = decode_scr(pack, kScrOffset);
  if (!info.scr)
    findings.push_back({"bad SCR prefix or marker bits", hex_bytes(pack, kScrOffset, kScrSize)});
  else if (info.scr->extension != 0)
    findings.push_back({"SCR extension is not 0", std::to_string(info.scr->extension)});
  if (!matches(pack, kMuxRateOffset, kMuxRateBytes))
    findings.push_back({"bad program_mux_rate bytes", hex_bytes(pack, kMuxRateOffset, 3)});
  if (pack[kStuffingOffset] != kStuffingByte)
    findings.push_back({"bad pack_stuffing_length byte", hex_byte(pack[kStuffingOffset])});
}

// The header's optional fields hold stuffing bytes only.
bool only_stuffing(Bytes packet, const PesHeader& header) {
  // The optional fields lie directly before the payload, so their start is found by counting back:
  // payload offset 14 with 5 bytes of header data gives bytes 9 to 13.
  const std::size_t begin = header.payload_offset - header.header_data_length;
  for (std::size_t i = begin; i < header.payload_offset && i < packet.size(); ++i) {
    if (packet[i] != kPesStuffingByte) return false;
  }
  return true;
}

// Audio packets carry a PTS or nothing (a packet in which no frame begins; its header may keep the
// PTS room as stuffing); video packets may carry a DTS with their PTS, no later than it.
void check_pes_flags(Bytes packet, const PesHeader& header, Findings& findings) {
  if (header.flags1 != kPesFlagsPlain && header.flags1 != kPesFlagsAligned)
    findings.push_back({"bad PES flags byte 6", hex_byte(header.flags1)});
  const std::uint8_t id = header.prefix.stream_id;
  // The whole flags byte is compared, so a header announcing any further optional field ends in
  // the last branch, as does a DTS on a stream other than video.
  if (header.flags2 == kPesFlagsWithPts) {
    if (header.header_data_length != kPtsHeaderDataLength)
      findings.push_back({"PES header with PTS is not 5 bytes long",
                          "header_data_length " + std::to_string(header.header_data_length)});
  } else if (header.flags2 == kPesFlagsWithPtsDts && id == kVideoStreamId) {
    if (header.header_data_length != kPtsDtsHeaderDataLength)
      findings.push_back({"PES header with PTS and DTS is not 10 bytes long",
                          "header_data_length " + std::to_string(header.header_data_length)});
    // Equal stamps are fine: such a picture is shown as soon as it is decoded.
    if (header.pts && header.dts && *header.dts > *header.pts)
      findings.push_back({"DTS after PTS", std::to_string(*header.dts) + " > " + std::to_string(*header.pts)});
  } else if (header.flags2 == kPesFlagsNoPts) {
    if (header.header_data_length > kPtsHeaderDataLength || !only_stuffing(packet, header))
      findings.push_back({"PES header without PTS holds more than stuffing",
                          "header_data_length " + std::to_string(header.header_data_length)});
  } else {
    findings.push_back({"bad PES flags byte 7", hex_byte(header.flags2)});
  }
}

// Reads the AC-3 sub-stream header and moves `pes.payload_offset` past it: a sub-stream number
// of AC-3, and a first_access_unit_pointer (from its own last byte) that is 0 exactly when no
// frame header is counted and else points into the payload.
void skip_substream_header(Bytes pack, std::size_t end, PackPes& pes, Findings& findings) {
  if (pes.stream_id != kPrivateStream1Id) return;
  // Cut at the packet's end, so that bytes of a following padding packet are not taken for the
  // sub-stream header. check_pes limits `end` to the pack size, which first() requires.
  const Bytes packet = pack.first(end);
  // A sub-picture stream's packets carry only their sub-stream number.
  if (has_range(packet, pes.payload_offset, kSubpictureSubstreamHeaderSize) && is_subpicture_substream(packet[pes.payload_offset])) {
    pes.substream = Substream{packet[pes.payload_offset], 0, 0};
    pes.payload_offset += kSubpictureSubstreamHeaderSize;
    return;
  }
  // Here substream stays empty and payload_offset stays where it was, so the leftover bytes count
  // as payload.
  if (!has_range(packet, pes.payload_offset, kSubstreamHeaderSize)) {
    findings.push_back({"bad AC-3 sub-stream header", "shorter than 4 bytes"});
    return;
  }
  Substream sub;
  sub.number = packet[pes.payload_offset];
  sub.frames = packet[pes.payload_offset + 1];
  sub.pointer = static_cast<std::size_t>(*read_be(packet, pes.payload_offset + 2, 2));
  pes.payload_offset += kSubstreamHeaderSize;
  // The pointer counts from its own last byte, so 1 means the first payload byte and the payload
  // size means the last. With 100 payload bytes and frames counted, 1 to 100 pass, while 0 and 101
  // are reported.
  const std::size_t payload = end - std::min(end, pes.payload_offset);
  if (sub.number < kFirstAc3Substream || sub.number > kLastAc3Substream)
    findings.push_back({"bad AC-3 sub-stream number", hex_byte(sub.number)});
  else if ((sub.frames == 0) != (sub.pointer == 0) || sub.pointer > payload)
    findings.push_back({"bad AC-3 sub-stream header",
                        hex_bytes(packet, pes.payload_offset - kSubstreamHeaderSize, kSubstreamHeaderSize)});
  // Stored even after a finding, so that later checks still see the number the packet carries.
  pes.substream = sub;
}

// The alignment flag and the sequence header have to occur together, so each one without the other
// is a finding.
void check_alignment(const PackPes& pes, Findings& findings) {
  if (pes.aligned() && !pes.starts_with_sequence)
    findings.push_back({"data_alignment flag without a sequence header",
                        "stream " + hex_byte(pes.stream_id)});
  if (pes.starts_with_sequence && !pes.aligned())
    findings.push_back({"sequence header not flagged data_alignment",
                        "flags " + hex_byte(pes.flags)});
  // A player or remuxer that starts (or cuts) at a group of pictures takes its time from here.
  if (pes.starts_with_sequence && !pes.pts) findings.push_back({"video pack with a sequence header carries no PTS", ""});
}

// An audio packet may be followed by a padding stream packet that fills the pack: the recorder
// writes one after the last audio frame of a recording.
bool ends_with_padding(Bytes pack, std::size_t offset, std::uint8_t stream_id) {
  if (!is_audio_id(stream_id) || offset >= pack.size()) return false;
  const auto padding = read_pes_prefix(pack, offset);
  // The padding has to end exactly at the pack end; a gap or an overrun after the audio packet is
  // still reported.
  return padding && padding->stream_id == kPaddingStreamId && offset + padding->total_size() == pack.size();
}

std::optional<PackPes> check_pes(Bytes pack, std::size_t offset, Findings& findings) {
  const auto prefix = read_pes_prefix(pack, offset);
  if (!prefix) {
    findings.push_back({"no PES packet after the pack header", hex_bytes(pack, offset, 4)});
    return std::nullopt;
  }
  if (!is_recorded_id(prefix->stream_id))
    findings.push_back({"unexpected stream id", hex_byte(prefix->stream_id)});
  const std::size_t declared_end = offset + prefix->total_size();
  if (declared_end != pack.size() && !ends_with_padding(pack, declared_end, prefix->stream_id))
    findings.push_back({"PES packet does not end at the pack end",
                        "PES_packet_length " + std::to_string(prefix->packet_length) +
                            " ends at byte " + std::to_string(declared_end)});
  // A declared length may run past the pack. Everything below uses this clamped end, which keeps
  // the subspan and the payload inside the pack.
  const std::size_t end = std::min(declared_end, pack.size());
  const Bytes packet = pack.subspan(offset, end - offset);
  const auto header = parse_pes_header(packet, findings);
  if (!header) return std::nullopt;
  PackPes pes;
  pes.stream_id = prefix->stream_id;
  pes.pts = header->pts;
  pes.dts = header->dts;
  // parse_pes_header counts from the start of the packet, but PackPes counts from the start of the
  // pack, which is how Demuxer reads the payload.
  pes.payload_offset = offset + header->payload_offset;
  if (header->has_optional_header) {
    check_pes_flags(packet, *header, findings);
    skip_substream_header(pack, end, pes, findings);
    // Flags and starts_with_sequence have to be set before check_alignment, which compares the
    // two.
    pes.flags = header->flags1;
    pes.starts_with_sequence = pes.stream_id == kVideoStreamId &&
                               has_start_code(pack.first(end), pes.payload_offset,
                                              kSequenceHeaderCode);
    check_alignment(pes, findings);
  }
  // skip_substream_header has already moved the offset, so the AC-3 or sub-picture header is not
  // counted as payload. An offset beyond the end gives 0 instead of wrapping around.
  pes.payload_size = end - std::min(end, pes.payload_offset);
  return pes;
}

}  // namespace

bool PackPes::subpicture() const { return stream_id == kPrivateStream1Id && substream && is_subpicture_substream(substream->number); }

PackInfo check_pack(Bytes pack, Findings& findings) {
  PackInfo info;
  // The size test protects the direct indexing below and in check_pack_header. Without a start
  // code nothing else in the pack can be located, so one finding is enough.
  if (pack.size() < kPackHeaderSize || !has_start_code(pack, 0, kPackStartCode)) {
    findings.push_back({"bad pack start code", hex_bytes(pack, 0, 4)});
    return info;
  }
  info.has_pack_header = true;
  check_pack_header(pack, info, findings);
  if (is_navigation_pack(pack)) {
    info.navigation = true;
    check_navigation_layout(pack, findings);
    // Returns with neither pes nor has_system_header set; NavigationRules relies on this to tell a
    // system header elsewhere from the one that belongs here.
    return info;
  }

  // The low three bits give the number of stuffing bytes, 0 to 7, that follow the fixed header. A
  // length of 3 moves the next structure 3 bytes on, even if check_pack_header has reported the
  // byte.
  std::size_t offset = kPackHeaderSize + (pack[kStuffingOffset] & kStuffingLengthMask);
  if (has_start_code(pack, offset, kSystemHeaderStartCode)) {
    info.has_system_header = true;
    info.system_header = parse_system_header(pack, offset, findings);
    // Without the header's size the start of the PES packet is unknown, so the walk ends here.
    if (!info.system_header) return info;
    offset += info.system_header->size;
  }
  info.pes = check_pes(pack, offset, findings);
  return info;
}

}  // namespace ps_check
