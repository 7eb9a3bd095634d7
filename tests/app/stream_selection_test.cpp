// "-retry": a PID that delivers nothing is left out after the grace, the video never.
#include "app/stream_selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {
using std::chrono::seconds;

// Plays series of connection failures against stream_selection and checks which streams still take
// part and which were left out. Times are passed in as offsets from one start point, so a grace of
// 10 s is tested without waiting. Two kinds of number must be kept apart: a place is a stream's
// fixed index in the original order, while a position is its current index among those taking part
// and shifts when an earlier one leaves. The second half leaves streams out first and then lets
// them rejoin.
struct failure {
  int position;    // of the failing stream among those taking part
  int at_seconds;  // since the first failure
};

// One row: the number of streams at the start, the failures in order of time, and the two lists of
// places expected afterwards.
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
  // Read once per case; all failures are reckoned from it, so the speed of the machine has no
  // effect.
  const wait_clock::time_point start = wait_clock::now();
  // In the row with two dead PIDs, position 2 first means place 2, which goes at 10 s; place 3
  // then moves up to position 2 and goes at 21 s, 10 s after its own first failure at 11 s. A
  // failure of another position begins the grace anew: after the one of position 0 at 4 s,
  // position 2 counts from 8 s, and 17 s is only 9 s later.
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

// Leaves out the given places (as positions they then hold) past the grace.
stream_selection with_left_out(int streams, const std::vector<int>& places) {
  stream_selection selection(streams);
  const wait_clock::time_point start = wait_clock::now();
  for (const int place : places) {
    // Turns the place into its current position, as the earlier removals have moved the later
    // streams up. For places 1 and 3 of four streams, 3 is found at position 2 once 1 is gone.
    const auto at = std::find(selection.places().begin(), selection.places().end(), place);
    const int position = static_cast<int>(at - selection.places().begin());
    // The first call starts the grace and the second, exactly 10 s later, ends it; one call alone
    // would leave the stream in.
    selection.leave_out_when_silent(position, start);
    selection.leave_out_when_silent(position, start + seconds(10));
  }
  return selection;
}

// One row of rejoining; its lists hold places throughout, not positions.
struct rejoin_case {
  const char* name;
  int streams;
  std::vector<int> left_out_first;
  std::vector<int> rejoining;
  std::vector<int> places;  // taking part at the end, in command-line order
  std::vector<int> left_out;
  bool for_good;            // some PID never took part again
};

class StreamRejoin : public testing::TestWithParam<rejoin_case> {};

TEST_P(StreamRejoin, APidThatDeliversAgainTakesItsOwnPlace) {
  const rejoin_case& c = GetParam();
  stream_selection selection = with_left_out(c.streams, c.left_out_first);
  // Checks the preparation before the test proper. The order counts: leaving out 3 and then 1 must
  // give {3, 1}, not a sorted list.
  ASSERT_EQ(selection.left_out(), c.left_out_first);
  // Rejoining goes by place, since a stream that was left out has no position.
  for (const int place : c.rejoining) selection.rejoin(place);
  EXPECT_EQ(selection.places(), c.places);
  EXPECT_EQ(selection.left_out(), c.left_out);
  // True while some place was left out and has not come back, as in the row where 3 rejoins but 1
  // does not.
  EXPECT_EQ(selection.left_out_for_good(), c.for_good);
}

// A stream that rejoins goes back between its neighbours, not to the end: with 0, 2 and 3 taking
// part, 1 returns as the second. Rejoining a place that already takes part must neither duplicate
// it nor touch the left-out list.
INSTANTIATE_TEST_SUITE_P(
    Table, StreamRejoin,
    testing::Values(rejoin_case{"none_left_out", 3, {}, {}, {0, 1, 2}, {}, false},
                    rejoin_case{"left_out_stays_out", 3, {2}, {}, {0, 1}, {2}, true},
                    rejoin_case{"the_last_joins", 3, {2}, {2}, {0, 1, 2}, {}, false},
                    rejoin_case{"a_middle_one_joins_in_its_place", 4, {1}, {1}, {0, 1, 2, 3}, {}, false},
                    rejoin_case{"one_of_two_joins", 4, {1, 3}, {3}, {0, 2, 3}, {1}, true},
                    rejoin_case{"both_join_in_any_order", 4, {3, 1}, {1, 3}, {0, 1, 2, 3}, {}, false},
                    rejoin_case{"a_place_not_left_out_changes_nothing", 3, {2}, {1, 0}, {0, 1}, {2}, true}),
    [](const testing::TestParamInfo<rejoin_case>& info) { return std::string(info.param.name); });

TEST(StreamRejoin, APidLeftOutAgainAfterJoiningIsNotLeftOutForTheWholeRun) {
  stream_selection selection = with_left_out(3, {2});
  selection.rejoin(2);
  // Far beyond the times used while preparing, so the second silence needs two failures 10 s apart
  // of its own.
  const wait_clock::time_point later = wait_clock::now() + seconds(100);
  selection.leave_out_when_silent(2, later);
  selection.leave_out_when_silent(2, later + seconds(10));
  EXPECT_EQ(selection.left_out(), std::vector<int>{2});
  // Place 2 is left out at the end, yet the answer is false because it took part again in between.
  // The left-out list alone therefore cannot give this answer.
  EXPECT_FALSE(selection.left_out_for_good());
}
}  // namespace
