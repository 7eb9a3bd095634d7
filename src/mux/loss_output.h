#pragma once
// Where a stream's last packs go after a loss, when the decoder model no longer leads.
#include "mux/pack_buffer.h"

class loss_output {
 public:
  virtual ~loss_output() = default;
  // At the pack's own due time, and at least one pack time after the previous pack.
  virtual void write(pack_buffer& pack) = 0;
  // Before its turn: the pack takes the running clock's slot, never a later one.
  virtual void write_ahead(pack_buffer& pack) = 0;
};
