// The progress line's text: the stream texts as they are, then the bytes written and the time left.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/progress_line.h"

namespace {

struct progress_case {
  const char* name;
  // In seconds; the line shows it as minutes and seconds, so 750 becomes 012:30.
  unsigned elapsed;
  std::vector<std::string> streams;
  int64_t bytes_written;
  // kNoTimeLimit drops the "left" part altogether, while another negative value such as -2 is
  // shown as 000:00 left. The two must not be confused.
  int seconds_left;
  const char* line;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the name in place of a
// dump of the struct's bytes.
void PrintTo(const progress_case& c, std::ostream* os) { *os << c.name; }

class ProgressLine : public testing::TestWithParam<progress_case> {};

TEST_P(ProgressLine, StreamsThenWrittenThenLeft) {
  const progress_case& c = GetParam();
  EXPECT_EQ(format_progress_line(c.elapsed, c.streams, c.bytes_written, c.seconds_left), c.line);
}

// Minutes are padded to three digits and never carried into hours: 4650 seconds read 077:30 and a
// day reads 1440:00. An empty stream list leaves no extra blank, and stream texts keep their inner
// padding.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressLine,
    testing::Values(
        progress_case{"nothing_written_yet", 0, {"rt:0000"}, 0, kNoTimeLimit, "000:00 rt:0000 0.0 MB written"},
        progress_case{"three_streams_with_limit", 750, {"rt:5623", "rt:0192", "rt:0448"}, 1187354624, 4650,
                      "012:30 rt:5623 rt:0192 rt:0448 1.19 GB written, 077:30 left"},
        progress_case{"debug_texts_unchanged", 61, {"rt:0750 bf:02894 dd: -0.2 pd:     0 rb:   8 pl:   0"}, 12345678,
                      kNoTimeLimit, "001:01 rt:0750 bf:02894 dd: -0.2 pd:     0 rb:   8 pl:   0 12.3 MB written"},
        progress_case{"last_second", 59, {"rt:0100"}, 2048, 1, "000:59 rt:0100 0.0 MB written, 000:01 left"},
        progress_case{"past_the_limit_shows_nothing_left", 62, {"rt:0100"}, 2048, -2,
                      "001:02 rt:0100 0.0 MB written, 000:00 left"},
        progress_case{"a_day", 86400, {}, 64800000000, 0, "1440:00 64.80 GB written, 000:00 left"}),
    [](const testing::TestParamInfo<progress_case>& info) { return std::string(info.param.name); });

struct amount_case {
  int64_t bytes;
  const char* text;
};

// The unit is chosen by the rounded amount: 999949999 bytes are still 999.9 MB, but 999950000
// would round to 1000.0 MB and so switches to 1.00 GB. Halves round up at 50000 bytes, which give
// 0.1 MB.
TEST(ByteAmount, MegabytesThenGigabytesAsRounded) {
  const amount_case cases[] = {
      {0, "0.0 MB"},           {49999, "0.0 MB"},          {50000, "0.1 MB"},
      {999949999, "999.9 MB"}, {999950000, "1.00 GB"},     {1000000000, "1.00 GB"},
      {1234567890, "1.23 GB"}, {123456789012, "123.46 GB"},
  };
  for (const amount_case& c : cases) EXPECT_EQ(byte_amount(c.bytes), c.text) << c.bytes;
}

}  // namespace
