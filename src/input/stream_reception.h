#pragma once
// One channel's side of the receiving loop: moves what is queued in its socket into its buffer,
// optionally also into the raw log "log.N", and keeps the reception statistics. Never waits: the
// loop polls the sockets and calls receive_queued.
#include <chrono>
#include <cstdio>
#include <memory>

class CStream;

class stream_reception {
 public:
  explicit stream_reception(CStream& channel);
  ~stream_reception();
  stream_reception(const stream_reception&) = delete;
  stream_reception& operator=(const stream_reception&) = delete;

  // The socket to wait on, or -1 while there is nothing to receive into (the buffer is full) or
  // from (the connection ended).
  int socket_to_poll() const;
  // Bytes wait outside the socket (a datagram's rest) and go in as soon as there is room.
  bool holds_bytes() const;
  // When the socket is to be received from although it did not become readable: what arrived
  // below its low-water mark is taken once the receive time-out has passed since the last receive.
  std::chrono::steady_clock::time_point receive_due() const { return last_receive_ + kReceiveTimeout; }
  // From when the socket is received from whenever the loop is awake anyway.
  std::chrono::steady_clock::time_point joining_due() const { return last_receive_ + kReceiveTimeout / 2; }
  // Receives all that is queued, as far as the buffer has room; now: when the loop woke, which
  // stands for the time of every receive of this round.
  void receive_queued(std::chrono::steady_clock::time_point now);
  // Datagrams held for a missing one wait no longer once the socket has been quiet for a while.
  void look_at_quiet(std::chrono::steady_clock::time_point now);

  struct datagram_state;

 private:
  CStream& channel_;
  FILE* log_ = nullptr;
  std::unique_ptr<datagram_state> datagrams_;
  bool ended_ = false;
  bool batching_ = false;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point last_arrival_;
  std::chrono::steady_clock::time_point last_receive_;

 public:
  static constexpr std::chrono::milliseconds kReceiveTimeout{200};
};
