// Which datagrams from the receiver's address make the stream, and in which order: a table of
// arrivals (port, number), driven as the reader drives the filter (what waits first, then the
// next receive; at the end the stream goes quiet). For each arrival what became of it, and the
// datagrams counted as lost.
#include "input/datagram_filter.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kStream = 40000;   // the receiver's sending port
constexpr uint16_t kStray = 51234;    // another program on the receiver's host
constexpr uint16_t kStray2 = 51235;
constexpr uint32_t kForeign = 0x40000000;

struct arrival {
  uint16_t port;
  uint32_t number;
  // Bytes of a numbering begun anew: other than earlier ones of the same number. The same number
  // and generation is the same bytes, a copy.
  uint8_t generation = 0;
};

struct filter_case {
  const char* name;
  std::vector<arrival> arrivals;
  // One letter per arrival: 'w' written at once, 'l' written later (it waited), '-' never written.
  std::string fates;
  // The numbers written, in the order written.
  std::vector<uint32_t> written;
  int64_t lost;
};
void PrintTo(const filter_case& c, std::ostream* out) { *out << c.name; }

std::vector<arrival> stream_numbers(uint32_t from, uint32_t to, uint8_t generation = 0) {
  std::vector<arrival> out;
  for (uint32_t n = from; n <= to; ++n) out.push_back({kStream, n, generation});
  return out;
}
std::vector<arrival> operator+(std::vector<arrival> a, const std::vector<arrival>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The stream's first datagram waits until the second continues it; both are written then ('l').
const filter_case kCases[] = {
    {"foreign_datagram_first", std::vector<arrival>{{kStray, kForeign}} + stream_numbers(0, 3), "-llww", {0, 1, 2, 3}, 0},
    {"foreign_datagram_numbered_as_the_stream_begins", std::vector<arrival>{{kStray, 0, 1}} + stream_numbers(0, 2),
     "-llw", {0, 1, 2}, 0},
    {"strays_from_two_ports_first", std::vector<arrival>{{kStray, 7}, {kStray2, 9}} + stream_numbers(0, 2), "--llw",
     {0, 1, 2}, 0},
    {"strays_between_the_stream_datagrams",
     {{kStream, 0}, {kStray, 1, 1}, {kStream, 1}, {kStray, 2, 1}, {kStream, 2}, {kStray, 3, 1}, {kStream, 3}}, "l-l-w-w",
     {0, 1, 2, 3}, 0},
    {"first_two_swapped", {{kStream, 1}, {kStream, 0}, {kStream, 2}, {kStream, 3}}, "lllw", {0, 1, 2, 3}, 0},
    {"second_lost_before_the_lock", {{kStream, 0}, {kStream, 2}, {kStream, 3}}, "lll", {0, 2, 3}, 1},
    {"duplicates", {{kStream, 0}, {kStream, 1}, {kStream, 1}, {kStream, 2}, {kStream, 2}, {kStream, 3}}, "ll-w-w",
     {0, 1, 2, 3}, 0},
    {"every_one_twice_from_the_first", {{kStream, 0}, {kStream, 0}, {kStream, 1}, {kStream, 1}, {kStream, 2}, {kStream, 2}},
     "l-l-w-", {0, 1, 2}, 0},
    {"reordered", {{kStream, 0}, {kStream, 1}, {kStream, 3}, {kStream, 2}, {kStream, 4}}, "lllww", {0, 1, 2, 3, 4}, 0},
    // The sender begins numbering anew (behind, or near 0): followed at once, nothing lost.
    {"restart_just_below_the_expected_number", stream_numbers(0, 9) + stream_numbers(5, 8, 1), "llwwwwwwwwlllw",
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 5, 6, 7, 8}, 0},
    {"restart_at_zero", stream_numbers(600, 603) + stream_numbers(0, 3, 1), "llwwlllw", {600, 601, 602, 603, 0, 1, 2, 3}, 0},
    // The numbering far ahead: followed at once, every number skipped lost.
    {"jump_far_ahead", stream_numbers(0, 3) + stream_numbers(2000000, 2000003, 1), "llwwlllw",
     {0, 1, 2, 3, 2000000, 2000001, 2000002, 2000003}, 2000000 - 4},
    // A datagram from the stream's port with a stray number: not written, counted.
    {"stray_number_from_the_stream_port", stream_numbers(0, 2) + std::vector<arrival>{{kStream, 900000}} + stream_numbers(3, 4),
     "llw-ww", {0, 1, 2, 3, 4}, 1},
};

// Payload of a datagram: its number's low byte and its generation; a datagram written later is
// the first arrival not written yet with those bytes.
struct outcome {
  std::string fates;
  std::vector<uint32_t> written;
};
outcome drive(datagram_filter& filter, const filter_case& c) {
  outcome out{std::string(c.arrivals.size(), '-'), {}};
  auto write_ready = [&] {
    while (const std::vector<uint8_t>* next = filter.ready()) {
      EXPECT_EQ(next->size(), 2u);
      for (size_t i = 0; i < c.arrivals.size(); ++i) {
        const arrival& a = c.arrivals[i];
        if (out.fates[i] == '-' && a.port == kStream && static_cast<uint8_t>(a.number) == (*next)[0] && a.generation == (*next)[1]) {
          out.fates[i] = 'l';
          out.written.push_back(a.number);
          break;
        }
      }
      filter.taken();
    }
  };
  for (size_t i = 0; i < c.arrivals.size(); ++i) {
    write_ready();
    const uint8_t payload[2] = {static_cast<uint8_t>(c.arrivals[i].number), c.arrivals[i].generation};
    if (filter.accept(c.arrivals[i].port, c.arrivals[i].number, payload, 2)) {
      out.fates[i] = 'w';
      out.written.push_back(c.arrivals[i].number);
    }
  }
  write_ready();
  while (filter.give_up_gap()) write_ready();
  return out;
}

class DatagramFilter : public ::testing::TestWithParam<filter_case> {};

TEST_P(DatagramFilter, TheStreamsDatagramsInOrderWithWhatIsLostCounted) {
  const filter_case& c = GetParam();
  datagram_filter filter;
  const outcome out = drive(filter, c);
  EXPECT_EQ(out.fates, c.fates);
  EXPECT_EQ(out.written, c.written);
  EXPECT_EQ(filter.lost(), c.lost);
  ASSERT_TRUE(filter.stream_port().has_value());
  EXPECT_EQ(*filter.stream_port(), kStream);
}

INSTANTIATE_TEST_SUITE_P(Arrivals, DatagramFilter, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DatagramFilter, OneDatagramAloneTakesNoPort) {
  datagram_filter filter;
  const uint8_t payload = 0;
  EXPECT_FALSE(filter.accept(kStray, kForeign, &payload, 1));
  EXPECT_FALSE(filter.accept(kStream, 0, &payload, 1));
  EXPECT_FALSE(filter.stream_port().has_value());
  EXPECT_EQ(filter.ready(), nullptr);
  EXPECT_EQ(filter.lost(), 0);
}

}  // namespace
