/*
 * Checks a system header inside a pack and collects its size, audio bound and stream ids.
 * parse_system_header first makes sure that the whole header lies in the pack, then hands a view
 * of just those bytes to the checks of the fixed part and of the entries. A wrong field only adds
 * a finding and parsing goes on; a length that cannot be used ends it with nullopt. The stream ids
 * gathered so far steer the entry checks, so entries must be taken in order.
 */
#include "system_header.h"

#include <algorithm>

#include "constants.h"
#include "format.h"
#include "stream_ids.h"
#include "subpicture_unit.h"

namespace ps_check {

namespace {

// Offsets count from the first byte of the start code, not from the start of the pack.
constexpr std::size_t kLengthOffset = 4;
constexpr std::size_t kRateBoundOffset = 6;
constexpr std::size_t kAudioBoundOffset = 9;
constexpr std::size_t kVideoBoundOffset = 10;
constexpr std::size_t kRestrictionOffset = 11;
constexpr unsigned kAudioBoundShift = 2;
constexpr std::uint64_t kBoundUnitBytes = 128;  // P-STD_buffer_bound_scale 0

// Indexes the header without range checks and relies on parse_system_header having refused
// anything shorter than the fixed part.
void check_fixed_part(Bytes header, SystemHeader& result, Findings& findings) {
  if (!matches(header, kRateBoundOffset, kRateBoundBytes))
    findings.push_back({"bad rate_bound in system header",
                        hex_bytes(header, kRateBoundOffset, 3)});
  // The bound is the top six bits of its byte: 0x08 gives 2.
  result.audio_bound = header[kAudioBoundOffset] >> kAudioBoundShift;
  if (header[kVideoBoundOffset] != kVideoBoundByte)
    findings.push_back({"bad video_bound byte in system header",
                        hex_byte(header[kVideoBoundOffset])});
  if (header[kRestrictionOffset] != kRestrictionByte)
    findings.push_back({"bad packet_rate_restriction byte in system header",
                        hex_byte(header[kRestrictionOffset])});
}

void check_entry(Bytes header, std::size_t offset, bool first, Findings& findings) {
  const std::uint8_t id = header[offset];
  if (first && id != kVideoStreamId)
    findings.push_back({"first system header entry is not the video stream", hex_byte(id)});
  if (!first && !is_audio_id(id))
    findings.push_back({"system header entry is not an audio stream", hex_byte(id)});
  // An id that is neither video nor private stream 1 is held to the audio bound, even if it was
  // just reported as no audio stream.
  const Bytes expected = (id == kVideoStreamId) ? Bytes(kVideoBufferBytes)
                                                : Bytes(kAudioBufferBytes);
  if (id == kPrivateStream1Id) {
    // Private stream 1 holds every AC-3 stream: one audio stream's bound (scale 0) for each.
    constexpr std::uint8_t kSizeHighBits = 0x1F;     // the top five bits of P-STD_buffer_size_bound
    constexpr std::uint8_t kMarkersAndScale = 0xE0;  // '11' and P-STD_buffer_bound_scale
    // The size bound has 13 bits, five from the first byte and eight from the second: c1 a0 gives
    // 0x1a0, which is 416.
    const unsigned bound = static_cast<unsigned>(header[offset + 1] & kSizeHighBits) << 8 | header[offset + 2];
    // Only the second byte is used, which is enough as long as the audio bound stays below 256
    // units.
    const unsigned per_stream = kAudioBufferBytes[1];
    // A sub-picture stream adds its decoder's buffer, in the same units.
    const unsigned per_subpicture = static_cast<unsigned>(kSubpictureBufferSize / kBoundUnitBytes);
    bool sums = false;
    // The header does not say how many sub-picture streams there are, so each number that fits is
    // tried until the rest is a whole number of audio bounds. A bound of 416 passes at the latest
    // with one sub-picture stream and a rest of 0, while a bound of 0 fails because it stands for
    // no stream at all. As the bound is at most 8191, the loop ends within 20 rounds.
    for (unsigned subpictures = 0; subpictures * per_subpicture <= bound && !sums; ++subpictures) {
      const unsigned rest = bound - subpictures * per_subpicture;
      sums = rest % per_stream == 0 && (rest > 0 || subpictures > 0);
    }
    const bool fits = (header[offset + 1] & kMarkersAndScale) == (kAudioBufferBytes[0] & kMarkersAndScale) && sums;
    if (!fits)
      findings.push_back({"bad buffer bound for stream " + hex_byte(id) + " in system header",
                          hex_bytes(header, offset + 1, 2)});
    // The comparison with one fixed bound below would refuse any sum of several streams.
    return;
  }
  if (!matches(header, offset + 1, expected))
    findings.push_back({"bad buffer bound for stream " + hex_byte(id) + " in system header",
                        hex_bytes(header, offset + 1, 2)});
}

void check_entries(Bytes header, SystemHeader& result, Findings& findings) {
  const std::size_t end = header.size();
  // An incomplete entry at the end is not read; parse_system_header has already reported such a
  // length.
  for (std::size_t offset = kSystemHeaderPrefixSize + kSystemHeaderFixedSize;
       offset + kSystemHeaderEntrySize <= end; offset += kSystemHeaderEntrySize) {
    const std::uint8_t id = header[offset];
    // Must come before the id is appended, since the empty list is what marks the first entry.
    check_entry(header, offset, result.stream_ids.empty(), findings);
    if (std::find(result.stream_ids.begin(), result.stream_ids.end(), id) !=
        result.stream_ids.end())
      findings.push_back({"stream listed twice in system header", hex_byte(id)});
    // A repeated id is reported but still added, so it also counts among the audio streams below.
    result.stream_ids.push_back(id);
  }
  if (result.stream_ids.empty()) findings.push_back({"system header lists no stream", ""});
  const auto audio = std::count_if(result.stream_ids.begin(), result.stream_ids.end(),
                                   [](std::uint8_t id) { return is_audio_id(id); });
  // Only a bound that is too low is reported: 1 with two audio entries is a finding, 3 with two is
  // not.
  if (result.audio_bound < static_cast<unsigned>(audio))
    findings.push_back({"audio_bound below the audio streams listed",
                        "bound " + std::to_string(result.audio_bound) + ", " +
                            std::to_string(audio) + " listed"});
}

}  // namespace

std::optional<SystemHeader> parse_system_header(Bytes pack, std::size_t offset,
                                                Findings& findings) {
  const auto length = read_be(pack, offset + kLengthOffset, 2);
  if (!length) return std::nullopt;
  // header_length counts the bytes after the length field, so the start code and the field itself
  // are added.
  const std::size_t size = kSystemHeaderPrefixSize + static_cast<std::size_t>(*length);
  // Has to precede subspan, which needs the range to lie inside the pack.
  if (!has_range(pack, offset, size) || *length < kSystemHeaderFixedSize) {
    findings.push_back({"system header length does not fit the pack",
                        "header_length " + std::to_string(*length)});
    return std::nullopt;
  }
  // Lengths of 6, 9 or 12 stand for no, one or two entries. With 14 the two odd bytes are reported
  // and the entries before them are still checked.
  if ((*length - kSystemHeaderFixedSize) % kSystemHeaderEntrySize != 0)
    findings.push_back({"system header length is not 6 + 3 per stream",
                        "header_length " + std::to_string(*length)});
  SystemHeader result;
  result.size = size;
  const Bytes header = pack.subspan(offset, size);
  check_fixed_part(header, result, findings);
  check_entries(header, result, findings);
  return result;
}

}  // namespace ps_check
