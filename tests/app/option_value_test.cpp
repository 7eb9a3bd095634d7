// The numbers of the command line are read whole: anything besides the number itself is refused.
#include "app/option_value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace {

struct number_case {
  const char* text;
  std::optional<int64_t> value;  // nullopt: refused
};

// Numbers too large to hold are not refused but come back as 2^32, with their sign, which lies
// outside the range of a 32-bit int, so a caller's range check can still reject them. The int64_t
// operand is needed because shifting a 32-bit int by 32 is undefined.
constexpr int64_t kSaturated = int64_t{1} << 32;

TEST(ReadWholeNumber, OnlyASignAndDigits) {
  // Blanks on either side are refused, as is anything after the digits, where strtol would skip
  // the first and stop quietly at the second.
  const number_case cases[] = {
      {"12", 12},         {"0", 0},          {"007", 7},         {"+5", 5},
      {"-7", -7},         {"-0", 0},         {"2147483647", 2147483647},
      {"99999999999999999999999", kSaturated}, {"-99999999999999999999999", -kSaturated},
      {"", std::nullopt}, {"-", std::nullopt}, {"+", std::nullopt}, {"abc", std::nullopt},
      {" 12", std::nullopt}, {"12 ", std::nullopt}, {"\t3", std::nullopt}, {"3min", std::nullopt},
      {"1.5", std::nullopt}, {"1e3", std::nullopt}, {"0x10", std::nullopt}, {"- 5", std::nullopt},
      {"--5", std::nullopt}, {"1,000", std::nullopt},
  };
  for (const number_case& c : cases) EXPECT_EQ(read_whole_number(c.text), c.value) << '"' << c.text << '"';
}

TEST(ReadHexNumber, DigitsWithOrWithoutPrefix) {
  // Unlike the decimal reader this one takes no sign, and it strips the prefix once at most:
  // "0x0x1" is refused, and so is a prefix without digits.
  const number_case cases[] = {
      {"1ff", 0x1ff},      {"0x1ff", 0x1ff},     {"0X1FF", 0x1ff},    {"1FfF", 0x1fff},
      {"0", 0},            {"00", 0},            {"0x0", 0},          {"20000", 0x20000},
      {"fffffffffffffffffffff", kSaturated},
      {"", std::nullopt},  {"0x", std::nullopt}, {"x1ff", std::nullopt}, {"zz", std::nullopt},
      {"1ff zz", std::nullopt}, {" 1ff", std::nullopt}, {"1ffg", std::nullopt}, {"-1", std::nullopt},
      {"+1", std::nullopt}, {"0x0x1", std::nullopt}, {"1ff.", std::nullopt},
  };
  for (const number_case& c : cases) EXPECT_EQ(read_hex_number(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
