// The order a stream's datagrams are written in, from the order they arrive in: a table of
// arrival sequences, driven as the reader drives the sequencer (held datagrams first, then the
// next receive; at the end the stream goes quiet and what is held is given up to).
#include "input/datagram_sequencer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstddef>
#include <ostream>
#include <vector>

namespace {

struct sequencer_case {
  const char* name;
  std::vector<uint32_t> arrivals;
  std::vector<uint32_t> written;
  int64_t lost;
  // Arrivals from this one on carry other bytes than earlier ones of the same number (a sender
  // that began numbering anew); before it, the same number means the same bytes (a copy).
  size_t new_bytes_from = SIZE_MAX;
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
    // A run of three far ahead that continue each other: the numbers skipped are lost, however
    // many (a reader stopped for a minute misses thousands).
    {"jump_ahead_far", {0, 1, 2, 3, 70000, 70001, 70002, 70003}, {0, 1, 2, 3, 70000, 70001, 70002, 70003}, 69996, 4},
    {"jump_ahead_just_past_the_reach", {0, 1, 2, 3, 1030, 1031, 1032}, {0, 1, 2, 3, 1030, 1031, 1032}, 1026},
    {"jump_ahead_across_the_wrap", {kTop - 3000, kTop - 2999, kTop - 2998, 1500, 1501, 1502},
     {kTop - 3000, kTop - 2999, kTop - 2998, 1500, 1501, 1502}, 4498},
    // The held ones before the jump are among the numbers skipped.
    {"jump_ahead_with_old_ones_waiting", {0, 1, 3, 4, 100000, 100001, 100002, 100003},
     {0, 1, 100000, 100001, 100002, 100003}, 99998, 4},
    // A run of three behind, or far ahead but near 0, that continue each other: a numbering
    // begun anew, nothing lost.
    {"restart_near_zero_far_ahead", {0x90000000u, 0x90000001u, 0x90000002u, 0, 1, 2, 3},
     {0x90000000u, 0x90000001u, 0x90000002u, 0, 1, 2, 3}, 0, 3},
    {"restart_at_zero", {5000, 5001, 5002, 0, 1, 2, 3}, {5000, 5001, 5002, 0, 1, 2, 3}, 0, 3},
    {"restart_just_below_the_expected_number", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 5, 6, 7, 8},
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 5, 6, 7, 8}, 0, 10},
    // One below: its next numbers are the ones expected; only its first is lost.
    {"restart_one_below_the_expected_number", {0, 1, 2, 3, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5, 6}, 1, 4},
    {"restart_with_old_ones_waiting", {5000, 5001, 5003, 5004, 0, 1, 2, 3}, {5000, 5001, 0, 1, 2, 3}, 2, 4},
    {"restart_run_across_an_old_late_one", {0, 1, 2, 3, 0, 1, 4, 2, 3}, {0, 1, 2, 3, 4, 0, 1, 2, 3}, 0, 4},
    // Outside the window but not followed by its run: copies, a late one, or a stray number.
    {"copies_of_a_written_run", {0, 1, 2, 3, 4, 5, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5, 6}, 0},
    {"every_one_twice", {0, 0, 1, 1, 2, 2, 3, 3, 4, 4}, {0, 1, 2, 3, 4}, 0},
    {"stray_number_counted", {0, 1, 2, 900000, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 1},
    {"two_stray_numbers_counted", {0, 1, 900000, 2, 3000000, 3}, {0, 1, 2, 3}, 2},
    {"short_run_below_then_quiet", {0, 1, 2, 3, 4, 5, 6, 1, 2}, {0, 1, 2, 3, 4, 5, 6}, 2, 7},
};

// Payload of a datagram: its number's low byte and whether it carries a new numbering's bytes,
// so the written order shows in the bytes.
std::vector<uint32_t> drive(datagram_sequencer& sequencer, const std::vector<uint32_t>& arrivals,
                            size_t new_bytes_from) {
  std::vector<uint32_t> written;
  struct held_datagram {
    uint32_t number;
    uint8_t generation;
  };
  std::vector<held_datagram> held;
  auto write_ready = [&] {
    while (const std::vector<uint8_t>* next = sequencer.ready()) {
      EXPECT_EQ(next->size(), 2u);
      // The held payload tells which datagram it was: find the number it came with.
      for (auto it = held.begin(); it != held.end(); ++it) {
        if (static_cast<uint8_t>(it->number) == (*next)[0] && it->generation == (*next)[1]) {
          written.push_back(it->number);
          held.erase(it);
          break;
        }
      }
      sequencer.taken();
    }
  };
  for (size_t i = 0; i < arrivals.size(); ++i) {
    write_ready();
    const uint32_t number = arrivals[i];
    const uint8_t generation = i >= new_bytes_from ? 1 : 0;
    const uint8_t payload[2] = {static_cast<uint8_t>(number), generation};
    switch (sequencer.judge(number, payload, 2)) {
      case datagram_sequencer::verdict::deliver:
        written.push_back(number);
        break;
      case datagram_sequencer::verdict::hold:
        sequencer.hold(number, payload, 2);
        held.push_back({number, generation});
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
  EXPECT_EQ(drive(sequencer, c.arrivals, c.new_bytes_from), c.written);
  EXPECT_EQ(sequencer.lost(), c.lost);
}

INSTANTIATE_TEST_SUITE_P(Arrivals, DatagramOrder, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DatagramOrder, NothingHeldNothingGivenUp) {
  datagram_sequencer sequencer;
  EXPECT_FALSE(sequencer.give_up_gap());
  EXPECT_EQ(sequencer.ready(), nullptr);
  const uint8_t payload = 0;
  EXPECT_EQ(sequencer.judge(0, &payload, 1), datagram_sequencer::verdict::deliver);
  EXPECT_FALSE(sequencer.give_up_gap());
  EXPECT_EQ(sequencer.lost(), 0);
}

}  // namespace
