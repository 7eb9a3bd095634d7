#pragma once
// "-retry": a PID left out because it delivered nothing is looked at again now and then, so that
// it can join the recording once the broadcaster sends it. The look is a connection of its own
// beside the recording's: the stream request for that PID, a short wait for its first bytes, then
// the connection is closed. Its failures say nothing: a PID that is still silent is what is
// expected.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// How often a left-out PID is looked at, and how long each look waits for its first bytes.
inline constexpr std::chrono::seconds kProbeInterval{10};
inline constexpr std::chrono::milliseconds kProbeListen{1000};

class pid_probe {
 public:
  // Begins looking at pid on the receiver's streaming port, the first look after one interval.
  pid_probe(std::string host_name, int stream_port, int pid);
  // Ends the looks: waits for one in progress, which ends within its connect time-out and listen.
  ~pid_probe();
  pid_probe(const pid_probe&) = delete;
  pid_probe& operator=(const pid_probe&) = delete;

  int pid() const { return pid_; }
  // A look received bytes of the PID's stream: it delivers again (no more looks follow).
  bool delivers() const { return delivers_.load(); }

 private:
  void run();
  bool look_once() const;

  const std::string host_name_;
  const int stream_port_;
  const int pid_;
  std::atomic<bool> delivers_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool ending_ = false;  // under mutex_
  std::thread thread_;   // last: it starts once everything above is set
};
