#include "app/option_value.h"

namespace {
// Beyond every range the command line accepts; a longer number cannot overflow on the way.
constexpr int64_t kSaturation = int64_t{1} << 32;

constexpr int kDecimalBase = 10;
constexpr int kHexBase = 16;

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return kHexBase;  // no digit in any base used here
}

// The digits of text in base, all of it; nullopt for no digits or anything else.
std::optional<int64_t> read_digits(const char* text, int base) {
  if (*text == '\0') return std::nullopt;
  int64_t value = 0;
  for (; *text != '\0'; ++text) {
    const int digit = digit_value(*text);
    if (digit >= base) return std::nullopt;
    value = value * base + digit;
    if (value > kSaturation) value = kSaturation;
  }
  return value;
}
}  // namespace

std::optional<int64_t> read_whole_number(const char* text) {
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  const std::optional<int64_t> value = read_digits(text, kDecimalBase);
  if (!value) return std::nullopt;
  return negative ? -*value : *value;
}

std::optional<int64_t> read_hex_number(const char* text) {
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
  return read_digits(text, kHexBase);
}
