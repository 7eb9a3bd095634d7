#include "subtitle/teletext_decoder.h"

#include <libzvbi.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "base/fatal_error.h"
#include "index/header_fields.h"
#include "subtitle/teletext_cue_tracker.h"
#include "subtitle/teletext_data_units.h"
#include "subtitle/teletext_header_flags.h"
#include "subtitle/teletext_page_number.h"
#include "subtitle/teletext_page_text.h"
#include "subtitle/teletext_pes_packet.h"

namespace {
// libzvbi takes a time step other than one frame's for frames lost and drops the page it is
// receiving; the lines are decoded one at a time, at no time, and the cues take the PTS instead.
constexpr double kNoTime = 0;

// libzvbi keeps tables of its own that its constructors fill; made and freed one at a time.
std::mutex& library_lock() {
  static std::mutex lock;
  return lock;
}
}  // namespace

struct teletext_decoder::state {
  vbi_decoder* decoder = nullptr;
  std::vector<int> chosen;                  // packet numbers; empty: the subtitle pages
  std::map<int, bool> subtitle_flag;        // by packet number, from the header that began the page
  teletext_cue_tracker cues;
  double pts = kNoPts;                      // of the packet being decoded

  // A page that shows a cue is followed until it is cleared, also by a header without the flag.
  bool follows(int packet_number, int page) const {
    if (!chosen.empty()) return std::find(chosen.begin(), chosen.end(), packet_number) != chosen.end();
    const auto it = subtitle_flag.find(packet_number);
    return (it != subtitle_flag.end() && it->second) || cues.showing(page);
  }

  void page_received(int packet_number, int subcode) {
    const std::optional<int> page = page_from_packet_number(packet_number);
    if (!page || pts == kNoPts || !follows(packet_number, *page)) return;
    cues.show(*page, pts, teletext_page_text(decoder, packet_number, subcode));
  }

  // One line at a time: a header completes the page before it in the decoder, and the flags of
  // the page it begins must not be taken for those of the page it completes.
  void decode_line(vbi_sliced line) {
    const std::optional<teletext_header_flags> header = read_teletext_header(line.data);
    vbi_decode(decoder, &line, 1, kNoTime);
    if (header) subtitle_flag[header->packet_number] = header->subtitle;
  }

  static void on_event(vbi_event* event, void* user) {
    if (event->type != VBI_EVENT_TTX_PAGE) return;
    static_cast<state*>(user)->page_received(event->ev.ttx_page.pgno, event->ev.ttx_page.subno);
  }
};

teletext_decoder::teletext_decoder(std::vector<int> pages, int default_region) : state_(std::make_unique<state>()) {
  for (int page : pages) state_->chosen.push_back(packet_number_from_page(page));
  const std::lock_guard<std::mutex> hold(library_lock());
  state_->decoder = vbi_decoder_new();
  if (state_->decoder == nullptr) fatal_error("cannot make a teletext decoder");
  vbi_teletext_set_default_region(state_->decoder, default_region);
  if (!vbi_event_handler_register(state_->decoder, VBI_EVENT_TTX_PAGE, &state::on_event, state_.get())) {
    fatal_error("cannot follow teletext pages");
  }
}

teletext_decoder::~teletext_decoder() {
  const std::lock_guard<std::mutex> hold(library_lock());
  vbi_decoder_delete(state_->decoder);
}

void teletext_decoder::feed(std::span<const uint8_t> pes, double pts) {
  const std::optional<std::span<const uint8_t>> packet = teletext_pes_packet(pes);
  if (!packet) return;
  feed_payload(packet->subspan(kPesFixedHeaderSize + (*packet)[kPesHeaderDataLengthOffset]), pts);
}

void teletext_decoder::feed_payload(std::span<const uint8_t> payload, double pts) {
  if (payload.empty() || payload[0] < kFirstEbuDataIdentifier || payload[0] > kLastEbuDataIdentifier) return;
  if (pts != kNoPts) state_->pts = pts;
  for (const vbi_sliced& line : teletext_payload_lines(payload)) state_->decode_line(line);
}

void teletext_decoder::cut(double pts) { state_->cues.cut(pts); }
void teletext_decoder::finish(double pts) { state_->cues.finish(pts); }
std::vector<teletext_cue> teletext_decoder::take_cues() { return state_->cues.take_cues(); }
