#pragma once
// What a teletext subtitle page showed and when: the unit the decoder emits and the SRT files take.
#include <string>

struct teletext_cue {
  int page = 0;        // 100..899, as teletext writes it
  double start = 0;    // PTS, 90 kHz ticks
  double end = 0;      // PTS of the packet that cleared or replaced the page
  std::string text;    // UTF-8, one line per row shown, rows trimmed, no empty rows
  bool operator==(const teletext_cue&) const = default;
};
