#pragma once
// The one loop that receives for every channel of the recording, in the thread that multiplexes:
// no reader or scanner threads. Whoever waits for stream data (a unit that is not indexed yet, the
// bytes of one) pumps it: one bounded wait on all sockets at once, then everything queued in each
// goes into its buffer, and every stream's scanner indexes the new bytes.
#include <poll.h>

#include <vector>

#include "base/wait_deadline.h"
#include "input/cbuffer.h"

class CStream;

class receive_loop : public byte_supply {
 public:
  // The channel's socket is received from, and its buffer's waits pump this loop, until detach.
  // The first channel that asks for real-time scheduling gets it for the calling thread.
  void attach(CStream& channel);
  void detach(CStream& channel);

  // Waits until something arrives, until `until` or for the receive time-out at most, then
  // receives and scans.
  void pump(wait_clock::time_point until) override;

 private:
  // Polled socket i is received from now: it became readable, bytes wait outside it, or `due`
  // has come.
  bool takes_now(size_t i, wait_clock::time_point now, wait_clock::time_point due) const;
  // Some polled socket is received from now by its full time-out: the loop is awake for it.
  bool any_receive_due(wait_clock::time_point now) const;
  std::vector<CStream*> channels_;
  std::vector<pollfd> polled_;
  std::vector<CStream*> polled_channels_;
  bool realtime_requested_ = false;
};

// The recording's loop.
receive_loop& receiving_loop();
