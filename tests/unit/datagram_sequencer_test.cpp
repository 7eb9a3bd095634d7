// The order a stream's datagrams are written in, from the order they arrive in: a table of
// arrival sequences, driven as the reader drives the sequencer (held datagrams first, then the
// next receive; at the end the stream goes quiet and what is held is given up to).
#include "input/datagram_sequencer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

namespace {

struct sequencer_case {
  const char* name;
  std::vector<uint32_t> arrivals;
  std::vector<uint32_t> written;
  int64_t lost;
};
void PrintTo(const sequencer_case& c, std::ostream* out) { *out << c.name; }

constexpr uint32_t kTop = 0xFFFFFFFFu;

const sequencer_case kCases[] = {
    {"in_order", {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}, 0},
    {"pairs_swapped", {1, 0, 3, 2, 5, 4}, {0, 1, 2, 3, 4, 5}, 0},
    {"one_late_by_five", {0, 2, 3, 4, 5, 6, 1, 7}, {0, 1, 2, 3, 4, 5, 6, 7}, 0},
    {"duplicates_written_once", {0, 1, 1, 2, 2, 2, 3}, {0, 1, 2, 3}, 0},
    {"duplicate_of_a_held_one", {0, 2, 2, 1, 3}, {0, 1, 2, 3}, 0},
    {"lost_one_given_up_by_the_window", {0, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {0, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1},
    {"stale_after_its_place_was_given_up", {0, 2, 3, 4, 5, 6, 7, 8, 9, 1, 10}, {0, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1},
    {"lost_before_the_stream_goes_quiet", {0, 1, 3, 4}, {0, 1, 3, 4}, 1},
    {"long_gap", {0, 50, 51, 52}, {0, 50, 51, 52}, 49},
    {"two_gaps_in_the_window", {0, 2, 4, 5}, {0, 2, 4, 5}, 2},
    {"first_ones_missing", {3, 4, 5}, {3, 4, 5}, 3},
    {"lost_last_ones_are_not_seen", {0, 1, 2}, {0, 1, 2}, 0},
    {"numbering_across_the_wrap", {kTop - 1, kTop, 1, 0, 2}, {kTop - 1, kTop, 0, 1, 2}, 0},
    {"sender_restarted_its_numbering", {0, 1, 2, 3, 70000, 70001, 0, 1}, {0, 1, 2, 3, 70000, 70001, 0, 1}, 0},
};

// Payload of a datagram: its number's low byte, so the written order shows in the bytes.
std::vector<uint32_t> drive(datagram_sequencer& sequencer, const std::vector<uint32_t>& arrivals) {
  std::vector<uint32_t> written;
  std::vector<uint32_t> held_numbers;
  auto write_ready = [&] {
    while (const std::vector<uint8_t>* next = sequencer.ready()) {
      EXPECT_EQ(next->size(), 1u);
      // The held payload tells which datagram it was: find the number it came with.
      for (auto it = held_numbers.begin(); it != held_numbers.end(); ++it) {
        if (static_cast<uint8_t>(*it) == (*next)[0]) {
          written.push_back(*it);
          held_numbers.erase(it);
          break;
        }
      }
      sequencer.taken();
    }
  };
  for (uint32_t number : arrivals) {
    write_ready();
    const uint8_t payload = static_cast<uint8_t>(number);
    switch (sequencer.judge(number)) {
      case datagram_sequencer::verdict::deliver:
        written.push_back(number);
        break;
      case datagram_sequencer::verdict::hold:
        sequencer.hold(number, &payload, 1);
        held_numbers.push_back(number);
        break;
      case datagram_sequencer::verdict::drop:
        break;
    }
  }
  write_ready();
  while (sequencer.give_up_gap()) write_ready();
  return written;
}

class DatagramOrder : public ::testing::TestWithParam<sequencer_case> {};

TEST_P(DatagramOrder, WrittenInSequenceOnceEachWithTheGapsCounted) {
  const sequencer_case& c = GetParam();
  datagram_sequencer sequencer;
  EXPECT_EQ(drive(sequencer, c.arrivals), c.written);
  EXPECT_EQ(sequencer.lost(), c.lost);
}

INSTANTIATE_TEST_SUITE_P(Arrivals, DatagramOrder, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DatagramOrder, NothingHeldNothingGivenUp) {
  datagram_sequencer sequencer;
  EXPECT_FALSE(sequencer.give_up_gap());
  EXPECT_EQ(sequencer.ready(), nullptr);
  EXPECT_EQ(sequencer.judge(0), datagram_sequencer::verdict::deliver);
  EXPECT_FALSE(sequencer.give_up_gap());
  EXPECT_EQ(sequencer.lost(), 0);
}

}  // namespace
