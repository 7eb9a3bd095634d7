#pragma once
// Packing video access units into the PES packet of one pack: one PTS per packet at most (that of
// the first unit beginning in it), and every sequence-header unit at the start of a pack.
#include <cstdint>

#include "mux/stream_packer.h"

class video_packer : public stream_packer {
 public:
  explicit video_packer(CStream& channel) : stream_packer(channel, true) {}

  void fill_pack(pack_buffer& pack) override;
  // A file begins with the video's pending pack, filled before: never asked, the same as fill_pack.
  void fill_first_pack(pack_buffer& pack, int32_t buffer_room) override;
  // A file ends only before a sequence header, where no unit is in progress.
  int32_t bytes_to_frame_end() const override { return 0; }
  void fill_tail(pack_buffer& pack, int32_t& tail_left) override;
  // The unit in progress is completed: packs go out until one ends with a whole unit (at the
  // latest where the units indexed before the loss run out, or at the next sequence header).
  void end_after_loss(pack_buffer& pending, loss_output& out) override;
  // A filled video pack whose last unit is whole: it may end a file that ends for a loss.
  bool pack_ends_with_whole_unit(const pack_buffer& pack) const;

 private:
  void rebase_video_scr();
  // The current unit's decoding time: its DTS, its PTS where it has none (no reordering), one frame
  // period after the unit before where it has neither.
  void take_decoding_time();
  int timestamps_size() const;
  void write_timestamps(uint8_t* header) const;

  double video_scr_ = 0;
  bool video_scr_rebased_ = false;  // video_scr_ was just set from a sequence header's PTS
  int32_t pack_unit_kind_ = 0;
  bool pts_pending_ = false;
  int32_t unit_count_ = 0;
  double decoding_time_ = 0;
};
