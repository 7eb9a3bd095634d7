#pragma once
// The time players count a file of the series from: the earliest PTS of the packets that open it
// (the video's and each other stream's first packet; players take the smallest first PTS of the
// file's streams as its time 0, which ffprobe reports as its start_time). A subtitle file beside
// it counts from there.
#include <optional>

#include "mux/pack_buffer.h"

class file_origin {
 public:
  // A file begins: its opening packs follow.
  void begin() { origin_.reset(); }
  void written(const pack_buffer& pack);
  // kNoPts while no opening pack carried a PTS.
  double value() const;

 private:
  std::optional<double> origin_;
};

// The PTS of the PES packet in a pack (after its system header, if any); none where it has none.
std::optional<double> pack_pes_pts(const pack_buffer& pack);
