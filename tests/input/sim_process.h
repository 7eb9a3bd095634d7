#pragma once
// quorix-sim as a child process serving the sample on 127.0.0.1 at a port of the kernel's choice.
#include <sys/types.h>

#include <string>
#include <vector>

namespace rx {

class SimProcess {
 public:
  // Starts the simulator with its ready file and event log in dir, plus the extra options; waits
  // until it listens. stream_port() is 0 when it did not come up (the test's assertion says so).
  SimProcess(const std::string& dir, const std::vector<std::string>& extra_options);
  ~SimProcess();  // SIGTERM and waitpid
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  int stream_port() const { return stream_port_; }

 private:
  pid_t pid_ = -1;
  int stream_port_ = 0;
};

}  // namespace rx
