#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <thread>

#include "session_settings.h"
#include "unique_fd.h"

namespace sim {

class EventLog;
class ServedMedia;
class StopSignal;

// Accepts stream connections and runs each in a thread of its own, so one
// slow client never holds up another.
class StreamServer {
 public:
  static constexpr std::size_t kMaxSessions = 32;

  StreamServer(UniqueFd listener, const ServedMedia& media, SessionSettings settings,
               EventLog& log, StopSignal& stop);
  ~StreamServer();  // requests stop and joins every thread
  StreamServer(const StreamServer&) = delete;
  StreamServer& operator=(const StreamServer&) = delete;

  void start();

 private:
  struct Running {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };

  void accept_loop();
  void accept_one();
  void reap_finished();

  UniqueFd listener_;
  const ServedMedia& media_;
  const SessionSettings settings_;
  EventLog& log_;
  StopSignal& stop_;
  std::thread acceptor_;
  std::list<Running> sessions_;  // touched by the acceptor thread only
  std::uint64_t next_id_ = 1;
};

}  // namespace sim
