#pragma once

#include <sys/types.h>

#include <csignal>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace simtest {

// A fresh directory of its own per test, so tests can run in parallel.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// quorix-sim as a child process on ports the system picks; the ports come
// from its ready file. The destructor sends SIGTERM and expects status 0.
class SimProcess {
 public:
  explicit SimProcess(const std::vector<std::string>& args,
                      const std::string& ts_path = QUORIX_SAMPLE_TS);
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  std::uint16_t stream_port() const { return stream_port_; }
  std::uint16_t control_port() const { return control_port_; }
  const TempDir& dir() const { return dir_; }

  // Sends `signal` (SIGTERM by default), then returns the exit status
  // (128 + signal number if it was killed).
  int stop(int signal = SIGTERM);
  std::string event_log() const;
  // Returns as soon as the event log contains `text`, false at the limit.
  bool wait_for_log(const std::string& text,
                    std::chrono::seconds limit = std::chrono::seconds(20)) const;

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  std::uint16_t stream_port_ = 0;
  std::uint16_t control_port_ = 0;
};

// Runs quorix-sim with exactly `args` to its end; returns its exit status.
int run_sim_to_exit(const std::vector<std::string>& args);

std::string read_text_file(const std::string& path);

}  // namespace simtest
