/*
 * Converts by taking a number apart into magazine, tens and units and joining them again, with
 * shifts for one form and decimal places for the other.
 */
#include "subtitle/teletext_page_number.h"

namespace {
constexpr int kDigitBits = 4;
constexpr int kDigitMask = 0x0F;
constexpr int kMagazineMask = 0x07;
constexpr int kMagazineEight = 8;   // sent as magazine 0
constexpr int kDecimalBase = 10;
constexpr int kHundred = 100;

int digit(int number, int place) { return (number >> (place * kDigitBits)) & kDigitMask; }
}  // namespace

std::optional<int> page_from_packet_number(int packet_number) {
  const int tens = digit(packet_number, 1), units = digit(packet_number, 0);
  if (tens >= kDecimalBase || units >= kDecimalBase) return std::nullopt;
  // The mask turns a magazine digit of 8 into 0, so 0x888 and 0x088 both come out as page 888.
  int magazine = digit(packet_number, 2) & kMagazineMask;
  if (magazine == 0) magazine = kMagazineEight;
  return magazine * kHundred + tens * kDecimalBase + units;
}

int packet_number_from_page(int page) {
  const int magazine = page / kHundred, tens = page / kDecimalBase % kDecimalBase, units = page % kDecimalBase;
  return magazine << (2 * kDigitBits) | tens << kDigitBits | units;
}
