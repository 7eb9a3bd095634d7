#pragma once
// A DVB subtitle stream as DVD sub-pictures: each PES packet of the channel, its PTS placed on the
// recording's time line, goes to the subtitle decoder; each display it shows becomes a
// sub-picture unit once it has ended (the unit carries its stop time), packed into private
// stream 1 packets of the stream's sub-stream. The stream sends only while a display shows and
// is silent for seconds between: the packer never waits for its channel, and holds no pack while
// it has no unit (the order then passes it by).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/wait_deadline.h"
#include "mux/stream_packer.h"
#include "mux/subpicture_packing.h"
#include "subtitle/dvb_subtitle_decoder.h"
#include "subtitle/subpicture_encoder.h"

// Longer than a cue mostly shows, shorter than the video buffer lasts.
inline constexpr wait_clock::duration kSubpictureHoldLimit = std::chrono::seconds(4);

// Where the palette of a series' sub-pictures goes: "vts_01_palette.rgb" for "vts_01_".
std::string subpicture_palette_path(const std::string& basename);

class subpicture_packer : public stream_packer {
 public:
  // palette_path: where the palette is kept as it fills (empty: nowhere).
  subpicture_packer(CStream& channel, uint8_t substream, std::string palette_path)
      : stream_packer(channel, false), packing_(substream), palette_path_(std::move(palette_path)) {}

  // Takes what the channel has listed, without waiting; a pack when a unit is ready.
  void fill_pack(pack_buffer& pack) override;
  void fill_first_pack(pack_buffer& pack, int32_t) override { fill_pack(pack); }
  bool holds_pack() const override { return holds_; }
  // A unit begun in a file ends in it.
  int32_t bytes_to_frame_end() const override { return packing_.unit_rest(); }
  void fill_tail(pack_buffer& pack, int32_t& tail_left) override;
  void end_after_loss(pack_buffer& pending, loss_output& out) override;

  // Holds no pack, but a display shows whose end has not come: its unit is due at the time given.
  std::optional<double> awaited() const override;
  // The multiplex has come to the awaited unit: waits for the display's end to come in, for
  // kSubpictureHoldLimit at most (the other channels receive meanwhile); a display that shows on
  // is cut there (its unit ends, and it shows on in the next).
  void await_unit(pack_buffer& pack) override;

  const subpicture_palette& palette() const { return encoder_.palette(); }

 private:
  // The next listed PES packet to the decoder; false when none is listed beyond those taken.
  bool take_listed_packet();
  void decode_packet();
  void add_unit(std::optional<subpicture_unit> made);

  dvb_subtitle_decoder decoder_;
  subpicture_encoder encoder_;
  subpicture_packing packing_;
  bool holds_ = false;
  std::string palette_path_;
  int palette_written_ = 0;  // entries the palette file holds
  std::string reported_;  // the encoder's last problem, printed once
};
