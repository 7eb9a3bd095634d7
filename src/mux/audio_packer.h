#pragma once
// Packing audio access units (MPEG audio or AC-3 in private stream 1) into the PES packet of one
// pack, following the frames so that a packet carries the PTS of the first frame that begins in
// it; and the tail that completes the frame in progress where a file or the recording ends.
#include <cstdint>

#include "index/pes_header.h"
#include "index/audio_frame_follower.h"
#include "mux/stream_packer.h"

class audio_packer : public stream_packer {
 public:
  explicit audio_packer(CStream& channel) : stream_packer(channel, false) {}

  // AC-3: the sub-stream number of private stream 1 that the stream's packets carry.
  void set_substream(uint8_t number) { substream_ = number; }
  void fill_pack(pack_buffer& pack) override;
  // At the orderly end of a program stream: the bytes from the read position to the end of the
  // audio frame in progress (0 at a frame boundary or when the frames cannot be followed), and a
  // pack that carries up to tail_left of them followed by a padding stream.
  int32_t bytes_to_frame_end() const override;
  void fill_tail(pack_buffer& pack, int32_t& tail_left) override;
  // The stream's first pack of a file after a split: a whole packet where its decoder buffer has
  // room for one, else a packet of what fits (buffer_room bytes, at least a few hundred) followed
  // by a padding stream.
  void fill_first_pack(pack_buffer& pack, int32_t buffer_room) override;
  // A filled pending pack goes out with the rest of the frame it ends in, taken from what
  // arrived; when that frame did not come whole, the pack ends before it.
  void end_after_loss(pack_buffer& pending, loss_output& out) override;
  // Samples per second of the latest frame header read; 0 before the first.
  int sample_rate() const override { return frames_.sample_rate(); }
  int units_in_last_pack() const override { return frames_in_pack_; }
  // Bytes of the audio frame in progress that the packs filled so far carry.
  int32_t bytes_into_frame() const;
  // After a loss: a filled pack whose last into_frame payload bytes begin a frame that never came
  // whole loses them (padding instead); false when nothing of the pack is left to write.
  bool cut_before_frame(pack_buffer& pack, int32_t into_frame) const;

 private:
  // The frames that begin among payload bytes just copied: offset of the first, its output time.
  struct audio_frames {
    int first = -1;
    int count = 0;
    double time = 0;
  };
  double next_audio_pts() const;
  bool carries_ac3() const;
  int substream_header_size() const;
  void write_substream_header(uint8_t* at, const audio_frames& begun) const;
  // load: what the bytes copied put into the decoder buffer.
  audio_frames copy_audio_payload(uint8_t* out, int n, packet_load& load);
  // The output time of the payload byte `offset` bytes on from the read position of a copy.
  double byte_time(int offset) const;
  void take_first_audio_unit(uint8_t* scratch, int scratch_size);
  void align_first_audio_frame(uint8_t* scratch, int scratch_size);
  void check_audio_gap();

  double ticks_per_byte_ = 0;
  double unit_pts_ = 0;
  double prev_unit_pts_ = 0;
  double audio_seconds_ = 0;
  audio_frame_follower frames_;
  bool unit_anchored_ = false;      // the current unit's first frame start has been seen
  double anchor_time_ = 0;          // output time of the latest frame start that carried a unit's PTS
  int64_t bytes_since_anchor_ = 0;  // payload bytes from that frame start to the read position
  uint8_t substream_ = kFirstAc3Substream;
  double frame_time_ = 0;           // decoding time of the frame in progress
  int frames_in_pack_ = 0;  // frames that begin in the pack filled last
};
