#pragma once
// quorix-sim as a child process of a test, on ports the system picks (--port 0); the ports come
// from its ready file. The one launcher of the simulator for the test directories.
#include <sys/types.h>

#include <csignal>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace qtest {

// What the simulator serves, and where its ready file ("sim.ready") and event log ("sim.log") go.
struct SimFiles {
  std::string ts = QUORIX_SAMPLE_TS;  // the transport stream it serves (--ts)
  std::string dir;                    // the caller's directory; empty: a TempDir of its own
  // false: no --log, and its own directory is removed as soon as the ports are read, so nothing
  // is left behind even when the test process ends through _exit.
  bool event_log = true;

  // The default: `ts`, with both files in a TempDir of its own that lives as long as the process.
  static SimFiles serving(const std::string& ts) { return {.ts = ts, .dir = {}, .event_log = true}; }
  // Both files in the caller's directory.
  static SimFiles in_dir(const std::string& dir) { return {.ts = QUORIX_SAMPLE_TS, .dir = dir, .event_log = true}; }
  // No event log; nothing is left once the ports are read.
  static SimFiles nothing_left() { return {.ts = QUORIX_SAMPLE_TS, .dir = {}, .event_log = false}; }
};

class SimProcess {
 public:
  // Runs quorix-sim --ts <files.ts> --port 0 --ready-file <ready> [--log <log>] <args...> and waits
  // (at most 30 s, a safety net rather than a measurement) until its ready file names the ports.
  // It gets PR_SET_PDEATHSIG SIGTERM: a test process that ends through _exit runs no destructor,
  // and the simulator must not outlive it. When it does not come up, started() is false, both
  // ports are 0 and start_problem() says why.
  explicit SimProcess(const std::vector<std::string>& args, const SimFiles& files = {});
  ~SimProcess();  // stop() if still running
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  bool started() const { return stream_port_ != 0; }
  const std::string& start_problem() const { return start_problem_; }
  bool running() const { return pid_ > 0; }
  std::uint16_t stream_port() const { return stream_port_; }
  std::uint16_t control_port() const { return control_port_; }
  const std::string& dir() const { return dir_; }

  // Sends `signal` (SIGTERM by default) and waits; returns the exit status (128 + signal number
  // if it was killed), -1 when it no longer runs.
  int stop(int signal = SIGTERM);
  std::string event_log() const;
  // Returns as soon as the event log contains `text`, false at the limit.
  bool wait_for_log(const std::string& text,
                    std::chrono::seconds limit = std::chrono::seconds(20)) const;

 private:
  std::optional<TempDir> own_dir_;
  std::string dir_;
  std::string log_;
  pid_t pid_ = -1;
  std::uint16_t stream_port_ = 0;
  std::uint16_t control_port_ = 0;
  std::string start_problem_;
};

// Runs quorix-sim with exactly `args` (stdout and stderr to /dev/null) to its end; returns its
// exit status.
int run_sim_to_exit(const std::vector<std::string>& args);

}  // namespace qtest
