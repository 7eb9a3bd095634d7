/*
 * Builds the whole stream in memory, frame by frame. Each frame adds a clock packet and then a PES
 * packet, both timed from first_pts; frame 0 and every 25th after it put the PAT and PMT first. A
 * cue due at a frame becomes a page header and its rows, which go ahead of the time-filling header
 * in the same PES packet.
 */
#include "sample_stream.h"

#include <stdexcept>

#include "german_text.h"
#include "sample_cues.h"
#include "teletext_pes.h"
#include "transport_stream.h"

namespace ttx {
namespace {
constexpr uint64_t kPtsWrap = uint64_t{1} << 33;
constexpr int kTablesEveryFrames = 25;
constexpr int kGermanOption = 1;
constexpr int kSubtitleMagazine = 8;
constexpr int kSubtitlePage = 0x88;
constexpr uint64_t kClockLead = 1800;  // the clock before each packet: 20 ms before its PTS

page_header time_filling_header() {
  page_header h;
  h.magazine = kSubtitleMagazine;
  h.page = kTimeFillingPage;
  h.national_option = kGermanOption;
  return h;
}

// A single row goes to row 22, two rows go to 20 and 22. A cue without rows yields the header
// alone, whose erase flag clears the page.
std::vector<packet> cue_packets(const sample_cue& cue) {
  std::vector<packet> packets = {header_packet(subtitle_page_header(kSubtitleMagazine, kSubtitlePage, kGermanOption))};
  int row = cue.rows.size() > 1 ? kUpperRow : kLowerRow;
  for (const std::string& text : cue.rows) {
    const auto characters = german_characters(text);
    if (!characters) throw std::invalid_argument("a sample cue has a character German teletext lacks: " + text);
    packets.push_back(row_packet(kSubtitleMagazine, row, boxed_row(*characters)));
    row = kLowerRow;
  }
  return packets;
}
}  // namespace

std::vector<uint8_t> sample_stream(uint64_t first_pts) {
  transport_stream ts(teletext_program{});
  const std::vector<sample_cue>& cues = sample_cues();
  size_t next_cue = 0;
  for (int frame = 0; frame < kSampleFrames; ++frame) {
    if (frame % kTablesEveryFrames == 0) ts.write_tables();
    std::vector<packet> packets;
    // Frames are matched by equality, so the cues need rising, distinct frames below
    // kSampleFrames; one that is passed over would hold back all later ones.
    if (next_cue < cues.size() && cues[next_cue].frame == frame) packets = cue_packets(cues[next_cue++]);
    packets.push_back(header_packet(time_filling_header()));
    const uint64_t pts = (first_pts + static_cast<uint64_t>(frame) * kTicksPerFrame) % kPtsWrap;
    // The clock wraps like the PTS: a PTS of 0 gets the clock 8589932792.
    ts.write_clock((pts + kPtsWrap - kClockLead) % kPtsWrap);
    ts.write_pes(teletext_pes(pts, packets));
  }
  return ts.bytes();
}

}  // namespace ttx
