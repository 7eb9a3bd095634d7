#pragma once
// The simulator as these tests use it: the shared launcher, with a start that throws when
// quorix-sim does not come up and an end that expects status 0 on SIGTERM.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/file_contents.h"
#include "support/sim_process.h"

namespace simtest {

using qtest::read_text_file;
using qtest::run_sim_to_exit;
using qtest::TempDir;

class SimProcess : public qtest::SimProcess {
 public:
  explicit SimProcess(const std::vector<std::string>& args, const std::string& ts_path = QUORIX_SAMPLE_TS)
      : qtest::SimProcess(args, qtest::SimFiles::serving(ts_path)) {
    if (!started()) throw std::runtime_error(start_problem());
  }
  ~SimProcess() {
    if (running()) {
      EXPECT_EQ(stop(), 0) << "quorix-sim should end cleanly on SIGTERM\n" << event_log();
    }
  }
};

}  // namespace simtest
