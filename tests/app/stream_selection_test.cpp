// "-retry": a PID that delivers nothing is left out after the grace, the video never.
#include "app/stream_selection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {
using std::chrono::seconds;

struct failure {
  int position;    // of the failing stream among those taking part
  int at_seconds;  // since the first failure
};

struct selection_case {
  const char* name;
  int streams;
  std::vector<failure> failures;
  std::vector<int> places;    // taking part at the end
  std::vector<int> left_out;
};

class StreamSelection : public testing::TestWithParam<selection_case> {};

TEST_P(StreamSelection, LeavesOutOnlyAPidSilentPastTheGrace) {
  const selection_case& c = GetParam();
  stream_selection selection(c.streams);
  const wait_clock::time_point start = wait_clock::now();
  for (const failure& f : c.failures) selection.leave_out_when_silent(f.position, start + seconds(f.at_seconds));
  EXPECT_EQ(selection.places(), c.places);
  EXPECT_EQ(selection.left_out(), c.left_out);
}

// The grace of 10 s counts from the first failure.
INSTANTIATE_TEST_SUITE_P(
    Table, StreamSelection,
    testing::Values(
        selection_case{"one_failure_is_not_enough", 3, {{2, 0}}, {0, 1, 2}, {}},
        selection_case{"within_the_grace", 3, {{2, 0}, {2, 4}, {2, 9}}, {0, 1, 2}, {}},
        selection_case{"past_the_grace", 3, {{2, 0}, {2, 4}, {2, 10}}, {0, 1}, {2}},
        selection_case{"a_middle_pid", 4, {{1, 0}, {1, 12}}, {0, 2, 3}, {1}},
        selection_case{"the_video_never", 3, {{0, 0}, {0, 30}, {0, 60}}, {0, 1, 2}, {}},
        selection_case{"receiver_gone_begins_the_grace_anew", 3, {{2, 0}, {0, 4}, {2, 8}, {2, 17}}, {0, 1, 2}, {}},
        selection_case{"another_pid_begins_its_own_grace", 4, {{2, 0}, {3, 8}, {2, 11}}, {0, 1, 2, 3}, {}},
        selection_case{"two_dead_pids_one_after_the_other", 4, {{2, 0}, {2, 10}, {2, 11}, {2, 21}}, {0, 1}, {2, 3}},
        selection_case{"position_past_the_end", 2, {{2, 0}, {2, 20}}, {0, 1}, {}}),
    [](const testing::TestParamInfo<selection_case>& info) { return std::string(info.param.name); });
}  // namespace
