#pragma once

#include <atomic>

#include "unique_fd.h"

namespace sim {

// A one-way "shut down now" broadcast. The pipe's read end becomes readable
// once stop is requested and is never drained, so every thread can include
// it in its poll() set and wake up at once instead of polling a flag.
class StopSignal {
 public:
  StopSignal();
  void request();
  bool requested() const { return requested_.load(); }
  int fd() const { return read_end_.get(); }

 private:
  UniqueFd read_end_;
  UniqueFd write_end_;
  std::atomic<bool> requested_{false};
};

}  // namespace sim
