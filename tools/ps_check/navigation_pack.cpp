/*
 * Recognises DVD-Video navigation packs, checks their fixed layout and enforces where they may
 * stand in a recording. The recognition and layout checks look at one pack's bytes alone, while
 * NavigationRules carries a flag from each pack to the next. So add_pack has to see the packs in
 * recording order, and finish has to come after the last one, when the set of streams is complete.
 * The rules work on the PackInfo that check_pack fills in, not on raw bytes, and they report
 * through Findings without stopping at the first problem.
 */
#include "navigation_pack.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "constants.h"
#include "format.h"
#include "pes_header.h"
#include "stream_ids.h"
#include "subpicture_unit.h"

namespace ps_check {

namespace {

constexpr std::size_t kSystemHeaderLengthOffset = 4;

struct PacketRule {
  const char* name;
  std::size_t offset;
  std::size_t length;
  std::uint8_t substream_id;
};

constexpr PacketRule kPci{"PCI", kPciOffset, kPciLength, kPciSubstreamId};
constexpr PacketRule kDsi{"DSI", kDsiOffset, kDsiLength, kDsiSubstreamId};

// A missing packet ends the check, because the length and sub-stream id would then come from
// unrelated bytes. A wrong length does not: the sub-stream id sits at a fixed distance from
// rule.offset and can still be compared.
void check_packet(Bytes pack, const PacketRule& rule, Findings& findings) {
  const std::string what = std::string(rule.name) + " packet of the navigation pack";
  const auto prefix = read_pes_prefix(pack, rule.offset);
  if (!prefix || prefix->stream_id != kPrivateStream2Id) {
    findings.push_back({"no " + what + " at byte " + std::to_string(rule.offset),
                        hex_bytes(pack, rule.offset, 4)});
    return;
  }
  if (prefix->packet_length != rule.length)
    findings.push_back({what + " is not " + std::to_string(rule.length) + " bytes long",
                        "PES_packet_length " + std::to_string(prefix->packet_length)});
  const std::size_t substream = rule.offset + kPesPrefixSize;
  // The prefix alone may reach the end of a short pack, so the byte after it needs its own bounds
  // check.
  if (substream < pack.size() && pack[substream] != rule.substream_id)
    findings.push_back({what + " has a wrong sub-stream id", hex_byte(pack[substream])});
}

bool is_sequence_video(const PackInfo& pack) {
  return pack.pes && pack.pes->stream_id == kVideoStreamId && pack.pes->starts_with_sequence;
}

std::string describe(const PackInfo& pack) {
  if (pack.navigation) return "navigation pack";
  if (!pack.pes) return "no PES packet";
  return "stream " + hex_byte(pack.pes->stream_id) +
         (is_sequence_video(pack) ? ", sequence header" : "");
}

}  // namespace

bool is_navigation_pack(Bytes pack) {
  if (!has_start_code(pack, kNavSystemHeaderOffset, kSystemHeaderStartCode)) return false;
  const auto length = read_be(pack, kNavSystemHeaderOffset + kSystemHeaderLengthOffset, 2);
  if (!length) return false;
  // The next packet is looked for where the declared header length ends, not at kPciOffset. A pack
  // whose system header deviates from the DVD one is thus still recognised, and
  // check_navigation_layout then names the deviation.
  const std::size_t after = kNavSystemHeaderOffset + kSystemHeaderPrefixSize + *length;
  return has_start_code(pack, after, kPrivateStream2Id);
}

void check_navigation_layout(Bytes pack, Findings& findings) {
  if (!matches(pack, kNavSystemHeaderOffset, kDvdSystemHeaderBytes))
    findings.push_back({"navigation pack without the DVD system header",
                        hex_bytes(pack, kNavSystemHeaderOffset, sizeof kDvdSystemHeaderBytes)});
  check_packet(pack, kPci, findings);
  check_packet(pack, kDsi, findings);
}

namespace {

// DVD-Video numbers a title's audio streams jointly: audio stream n (from 0) is sub-stream 0x80 + n
// when AC-3 and stream 0xC0 + n when MPEG audio, and the title's audio table is built from these
// numbers. So each number belongs to one stream, and N streams have the numbers 0 to N - 1.
void check_audio_numbers(const std::set<StreamKey>& streams, Findings& findings) {
  // Ordered by number, so the quoted list is ascending and the last key is the highest number.
  std::map<unsigned, std::vector<std::string>> by_number;
  for (const StreamKey key : streams) {
    const std::uint8_t id = stream_id_of(key);
    if (id == kPrivateStream1Id && is_subpicture_substream(static_cast<std::uint8_t>(key & 0xFF))) continue;  // not audio
    if (id == kPrivateStream1Id)
      by_number[static_cast<std::uint8_t>(key & 0xFF) - kFirstAc3Substream].push_back("sub-stream " + hex_byte(static_cast<std::uint8_t>(key & 0xFF)));
    else if (is_mpeg_audio_id(id))
      by_number[id - kFirstMpegAudioId].push_back("stream " + hex_byte(id));
  }
  std::size_t audio = 0;
  std::string numbers;
  for (const auto& [number, names] : by_number) {
    audio += names.size();
    numbers += (numbers.empty() ? "" : ", ") + std::to_string(number);
    // Sub-stream 0x80 and stream 0xC0 both yield number 0, for example. The text quotes the first
    // two streams even when more share the number.
    if (names.size() > 1)
      findings.push_back({"audio streams share a DVD-Video audio number",
                          names[0] + " and " + names[1] + ": number " + std::to_string(number)});
  }
  // N streams numbered without a gap end at N - 1, so a highest number of N or more means one was
  // left out. Numbers 0 and 2 for two streams give 2 >= 2, a gap; 0 and 1 give 1 >= 2, none.
  if (!by_number.empty() && by_number.rbegin()->first >= audio)
    findings.push_back({"DVD-Video audio numbers leave a gap",
                        "numbers " + numbers + " for " + count_of(audio, "audio stream")});
}

}  // namespace

Findings NavigationRules::add_pack(const PackInfo& pack, bool first_in_file) {
  Findings findings;
  if (!dvd_) {
    if (pack.navigation && !reported_without_dvd_)
      findings.push_back({"navigation pack in a recording checked without --dvd", ""});
    // Latches at the first navigation pack, so a recording full of them yields a single finding.
    reported_without_dvd_ = reported_without_dvd_ || pack.navigation;
    return findings;
  }
  const bool sequence = is_sequence_video(pack);
  if (first_in_file && !pack.navigation)
    findings.push_back({"file does not begin with a navigation pack", describe(pack)});
  // after_navigation_ still describes the previous pack here. This test and the next enforce the
  // pairing from both sides; a second navigation pack in a row fails this one, since it is not
  // sequence video.
  if (after_navigation_ && !sequence)
    findings.push_back({"navigation pack not followed by a video pack with a sequence header",
                        describe(pack)});
  if (sequence && !after_navigation_)
    findings.push_back({"video pack with a sequence header has no navigation pack before it", ""});
  // check_pack returns early for a navigation pack without setting has_system_header, so the flag
  // can only come from another kind of pack.
  if (pack.has_system_header)
    findings.push_back({"system header outside a navigation pack", ""});
  if (pack.pes && is_mpeg_audio_id(pack.pes->stream_id) && pack.pes->stream_id > kLastDvdMpegAudioId)
    findings.push_back({"MPEG audio stream id beyond the 8 of DVD-Video", hex_byte(pack.pes->stream_id)});
  if (pack.pes && pack.pes->substream && !pack.pes->subpicture() && pack.pes->substream->number > kLastDvdAc3Substream)
    findings.push_back({"AC-3 sub-stream number beyond the 8 of DVD-Video", hex_byte(pack.pes->substream->number)});
  // Has to follow the rules above, which need the previous pack's value. It is not reset at a file
  // boundary, so a navigation pack that ends one file still expects its video pack at the start of
  // the next.
  after_navigation_ = pack.navigation;
  return findings;
}

Findings NavigationRules::finish(const std::set<StreamKey>& streams) const {
  Findings findings;
  if (!dvd_) return findings;
  // Still set after the last pack, the flag means that no video pack followed; add_pack could not
  // see this.
  if (after_navigation_) findings.push_back({"recording ends with a navigation pack", ""});
  const auto audio = static_cast<std::size_t>(std::count_if(
      streams.begin(), streams.end(), [](StreamKey key) { return is_audio_id(stream_id_of(key)); }));
  if (audio > kDvdMaxAudioStreams)
    findings.push_back({"more audio streams than DVD-Video allows", std::to_string(audio) + " audio streams"});
  check_audio_numbers(streams, findings);
  return findings;
}

}  // namespace ps_check
