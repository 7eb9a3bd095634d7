#pragma once
// Recorders of one receiver (named alike by -host) share its section daemon: each holds a shared
// lock on the receiver's lock file while it records, and only the one that ends with no other
// holder sends the start request; the others leave the daemon stopped for the one still
// recording.
#include <string>

// Before the stop request: takes the receiver's shared lock, waiting while a recorder that ends
// just now sends its start request (so that the receiver gets ours after it). Where no lock file
// can be used, a warning, and the recording goes on as a recorder on its own.
void join_receiver_share(const char* host_name);

// At the end, around the start request: while it lives no other recorder of the receiver joins
// or leaves. last(): no other recorder holds the receiver (or this one never joined): the start
// request is this one's to send.
class leaving_receiver_share {
 public:
  leaving_receiver_share();
  ~leaving_receiver_share();
  leaving_receiver_share(const leaving_receiver_share&) = delete;
  leaving_receiver_share& operator=(const leaving_receiver_share&) = delete;
  bool last() const { return last_; }

 private:
  bool last_ = true;
  bool holds_end_lock_ = false;
};
