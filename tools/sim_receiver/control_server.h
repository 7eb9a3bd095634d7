#pragma once

#include <netinet/in.h>

#include <cstdio>
#include <string>
#include <thread>

#include "unique_fd.h"

namespace sim {

class EventLog;
class StopSignal;

// The receiver's HTTP control interface, reduced to what a recorder test
// needs: every request is recorded byte for byte and answered "ok".
// Requests are handled one after another; each is bounded by a time-out.
class ControlServer {
 public:
  // An empty log path records to the event log only. Throws when the
  // request log cannot be opened.
  ControlServer(UniqueFd listener, const std::string& request_log_path, EventLog& log,
                StopSignal& stop);
  ~ControlServer();  // requests stop and joins
  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;

  void start();

 private:
  void serve_loop();
  void handle(UniqueFd client, const sockaddr_in& peer);
  void record(const std::string& bytes);

  UniqueFd listener_;
  std::FILE* request_log_ = nullptr;
  EventLog& log_;
  StopSignal& stop_;
  std::thread thread_;
};

}  // namespace sim
