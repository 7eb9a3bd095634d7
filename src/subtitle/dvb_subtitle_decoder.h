#pragma once
// Decodes a DVB subtitle stream (EN 300 743), fed one whole PES packet at a time, into display
// events: a composed page with the PTS it shows from, and its end (a later display set that
// clears the page or shows another, or the page time-out). Malformed data ends the display set
// it is in: that set shows nothing, and the next one starts afresh.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "subtitle/composed_display.h"
#include "subtitle/dvb_epoch.h"

class dvb_subtitle_decoder {
 public:
  // Only the page with this id and its ancillary page are decoded; without one, the first page
  // composition names the page.
  explicit dvb_subtitle_decoder(std::optional<uint16_t> composition_page = std::nullopt,
                                std::optional<uint16_t> ancillary_page = std::nullopt);

  // One PES packet (from its start code). A packet that is no DVB subtitle packet is ignored.
  void push(std::span<const uint8_t> pes_packet);
  // The stream has ended: a page still shown ends at its time-out.
  void finish();
  // The events since the last call, in time order.
  std::vector<display_event> take_events();

  // Display sets dropped for malformed data, for the caller's report.
  int malformed_display_sets() const { return malformed_; }

 private:
  void segments(std::span<const uint8_t> data, double pts);
  bool apply(uint8_t type, uint16_t page_id, std::span<const uint8_t> body, double pts);
  void end_display_set();
  void time_out_before(double pts);
  void drop_display_set();

  std::optional<uint16_t> page_id_;
  std::optional<uint16_t> ancillary_id_;
  dvb_display display_;
  dvb_epoch epoch_;
  bool in_display_set_ = false;
  bool broken_ = false;
  double set_pts_ = 0;
  bool showing_ = false;
  double shown_until_ = 0;  // the page time-out of what is shown
  composed_display shown_;
  std::vector<display_event> events_;
  int malformed_ = 0;
};
