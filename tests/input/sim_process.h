#pragma once
// quorix-sim serving the sample on 127.0.0.1 at a port of the kernel's choice: the shared launcher
// with its ready file and event log in the test's scratch directory. stream_port() is 0 when it
// did not come up (the test's assertion says so).
#include <string>
#include <vector>

#include "support/sim_process.h"

namespace rx {

class SimProcess : public qtest::SimProcess {
 public:
  SimProcess(const std::string& dir, const std::vector<std::string>& extra_options)
      : qtest::SimProcess(with_loopback(extra_options), qtest::SimFiles::in_dir(dir)) {}

 private:
  static std::vector<std::string> with_loopback(const std::vector<std::string>& extra_options) {
    std::vector<std::string> args = {"--bind", "127.0.0.1"};
    args.insert(args.end(), extra_options.begin(), extra_options.end());
    return args;
  }
};

}  // namespace rx
