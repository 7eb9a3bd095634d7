#pragma once
// Teletext subtitles from whole PES packets (EN 300 472), decoded by libzvbi: the packets become
// teletext lines, the lines pages, and the pages followed become cues of UTF-8 text. One decoder
// per stream, used from one thread (libzvbi's decoder has no locking of its own).
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "subtitle/teletext_cue.h"

// The character set region a page's national option is read in when the stream does not name
// one (EN 300 706, the G0 designations): 0 holds English, German, Swedish/Finnish, Italian,
// French, Spanish/Portuguese and Czech/Slovak; 8 has Polish where 0 has English.
inline constexpr int kWesternEuropeRegion = 0;
inline constexpr int kCentralEuropeRegion = 8;

class teletext_decoder {
 public:
  // pages: the pages to follow (100..899), whatever their flags; none: every page that carries
  // the subtitle flag.
  explicit teletext_decoder(std::vector<int> pages = {}, int default_region = kWesternEuropeRegion);
  ~teletext_decoder();
  teletext_decoder(const teletext_decoder&) = delete;
  teletext_decoder& operator=(const teletext_decoder&) = delete;

  // One whole PES packet as received, with its PTS (90 kHz ticks, kNoPts when it carries none:
  // then the packet counts at the PTS before it). Bytes that are not a teletext PES packet are
  // passed over.
  void feed(std::span<const uint8_t> pes, double pts);
  // The payload of a teletext PES packet (from its data identifier on), as a channel lists it;
  // a payload of another data identifier is passed over.
  void feed_payload(std::span<const uint8_t> payload, double pts);
  // Ends every cue showing at pts and begins it again there (a file change).
  void cut(double pts);
  // Ends every cue showing at pts (the end of the recording).
  void finish(double pts);
  // The cues ended since the last call, in the order they ended.
  std::vector<teletext_cue> take_cues();

 private:
  struct state;
  std::unique_ptr<state> state_;
};
