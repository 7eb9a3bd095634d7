// The status of an orderly end: 0 only when every stream asked for is in the files.
#include "app/recording_exit_status.h"

#include <gtest/gtest.h>

namespace {
// Feeds a table of outcomes to recording_exit_status and compares the status returned for each.
// The three flags of an outcome are set by position; going by the row names, they tell whether
// anything was recorded, whether the user stopped the run and whether a PID was left out.
struct status_case {
  const char* name;
  recording_outcome outcome;
  int status;
};

class RecordingExitStatus : public testing::TestWithParam<status_case> {};

TEST_P(RecordingExitStatus, TellsWhatWasRecorded) {
  EXPECT_EQ(recording_exit_status(GetParam().outcome), GetParam().status);
}

// A left-out PID gives 2 only once something was recorded. With nothing recorded, a user stop
// gives 0 even with a PID left out; without that stop it is 1.
INSTANTIATE_TEST_SUITE_P(
    Table, RecordingExitStatus,
    testing::Values(status_case{"complete", {true, false, false}, 0},
                    status_case{"complete_stopped_by_the_user", {true, true, false}, 0},
                    status_case{"a_pid_left_out", {true, false, true}, 2},
                    status_case{"a_pid_left_out_stopped_by_the_user", {true, true, true}, 2},
                    status_case{"nothing_by_the_time_limit", {false, false, false}, 1},
                    status_case{"nothing_with_a_pid_left_out", {false, false, true}, 1},
                    status_case{"user_stop_before_the_first_pack", {false, true, false}, 0},
                    status_case{"user_stop_before_the_first_pack_pid_left_out", {false, true, true}, 0}),
    [](const testing::TestParamInfo<status_case>& info) { return std::string(info.param.name); });
}  // namespace
