#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <string>

#include "client_connection.h"
#include "session_settings.h"
#include "stream_request.h"

namespace sim {

class EventLog;
class ServedMedia;
class StopSignal;
class StreamSink;
struct ServedStream;

// One client connection: reads its request, then streams one PID to it
// with its own pacing until the file ends, a limit is hit, the client
// leaves, or the program stops.
class StreamSession {
 public:
  StreamSession(std::uint64_t id, UniqueFd fd, const sockaddr_in& peer, const ServedMedia& media,
                const SessionSettings& settings, EventLog& log, const StopSignal& stop);
  void run();

 private:
  std::unique_ptr<StreamSink> make_sink(const StreamRequest& request);
  Outcome stream(const ServedStream& stream, StreamSink& sink, SteadyClock::time_point start);
  Outcome send_garbage(StreamSink& sink);
  Outcome end_of_budget(StreamSink& sink, bool stall);
  Outcome pause(StreamSink& sink, double seconds);
  bool receiver_down(SteadyClock::time_point at) const;
  bool goes_down_before(SteadyClock::time_point at) const;
  // The start of the first down window after this connection began, if any.
  std::optional<SteadyClock::time_point> next_down() const;
  void reject(const std::string& reason);
  void note(const std::string& message);

  std::uint64_t id_;
  ClientConnection connection_;
  sockaddr_in peer_;
  const ServedMedia& media_;
  const SessionSettings& settings_;
  EventLog& log_;
  const StopSignal& stop_;
  std::uint64_t stream_bytes_sent_ = 0;
  SteadyClock::time_point started_{};
  std::uint64_t corrupted_bytes_ = 0;
};

}  // namespace sim
