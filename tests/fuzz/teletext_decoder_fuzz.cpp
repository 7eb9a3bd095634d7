// The teletext decoder over arbitrary received bytes: a control byte (which pages are followed,
// the character set region, how often a file change cuts the cues), then PES packets back to
// back, each cut by its PES_packet_length as the receiver's stream is. Nothing may be read
// outside the bytes, and every cue must be well formed: a page from 100 to 899, rows of text
// without blanks at their ends and without empty rows.
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "index/header_fields.h"
#include "subtitle/teletext_decoder.h"
#include "subtitle/teletext_page_number.h"

namespace {
constexpr uint8_t kChosenPages = 0x01;
constexpr uint8_t kCentralRegion = 0x02;
constexpr int kCutEveryShift = 2;     // bits 2-4: cut after every n-th packet (0: never)
constexpr uint8_t kCutEveryMask = 0x07;
constexpr double kFrameTicks = 3600;
constexpr double kFirstPts = kTimestampWrap - 10 * kFrameTicks;  // the PTS wraps on the way

void check(const std::vector<teletext_cue>& cues) {
  for (const teletext_cue& cue : cues) {
    fuzz::require(cue.page >= kFirstTeletextPage && cue.page <= kLastTeletextPage, "cue page", cue.page);
    fuzz::require(!cue.text.empty(), "cue without text", cue.page);
    std::string_view rest = cue.text;
    while (true) {
      const size_t newline = rest.find('\n');
      const std::string_view row = rest.substr(0, newline);
      fuzz::require(!row.empty(), "empty row in a cue", cue.page);
      fuzz::require(row.front() != ' ' && row.back() != ' ', "row not trimmed", cue.page);
      if (newline == std::string_view::npos) break;
      rest.remove_prefix(newline + 1);
    }
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::prepare();
  if (size == 0) return 0;
  const uint8_t control = data[0];
  const std::vector<int> pages = (control & kChosenPages) ? std::vector<int>{888, 100} : std::vector<int>{};
  teletext_decoder decoder(pages, (control & kCentralRegion) ? kCentralEuropeRegion : kWesternEuropeRegion);
  const int cut_every = (control >> kCutEveryShift) & kCutEveryMask;

  const fuzz::input bytes(data + 1, size - 1);
  double pts = kFirstPts;
  size_t at = 0;
  for (int packet = 1; at < bytes.size(); ++packet) {
    size_t length = bytes.size() - at;
    if (length >= kPesLengthFieldEnd) {
      length = std::min(length, static_cast<size_t>(pes_len(bytes.data() + at)) + kPesLengthFieldEnd);
    }
    // Every third packet without a PTS, as a packet whose header has none.
    decoder.feed(bytes.subspan(at, length), packet % 3 == 0 ? kNoPts : pts);
    at += length;
    pts = pts + kFrameTicks >= kTimestampWrap ? pts + kFrameTicks - kTimestampWrap : pts + kFrameTicks;
    if (cut_every != 0 && packet % cut_every == 0) decoder.cut(pts);
    check(decoder.take_cues());
  }
  decoder.finish(pts);
  check(decoder.take_cues());
  return 0;
}
