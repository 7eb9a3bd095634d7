// Each form of the start-code scan this processor runs, against a byte-by-byte reference: every
// length and start offset over blocks of the vector width, start codes at every lane and across
// block edges, prefixes that stop one byte short, and the bytes just past the examined range
// (which may be looked at as a candidate's code byte but never start a candidate).
#include "index/start_code_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

int64_t reference(const std::vector<uint8_t>& b, size_t from, int64_t n, uint8_t value, uint8_t mask) {
  for (int64_t i = 0; i < n; ++i) {
    const size_t at = from + static_cast<size_t>(i);
    if (b[at] == 0 && b[at + 1] == 0 && b[at + 2] == 1 && (b[at + 3] & mask) == value) return i;
  }
  return -1;
}

// Bytes where 00, 01 and start codes are frequent: one byte in four is 0, one in eight is 1.
std::vector<uint8_t> dense_bytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> b(size);
  for (auto& x : b) {
    const unsigned r = random() % 8;
    x = r < 2 ? 0 : r == 2 ? 1 : static_cast<uint8_t>(random());
  }
  return b;
}

struct search_case {
  uint8_t value;
  uint8_t mask;
};

TEST(StartCodeSearch, AgreesWithAByteScanAtEveryOffsetAndLength) {
  const search_case cases[] = {{0, 0}, {0xE0, 0xF0}, {0xC0, 0xFF}, {0xB3, 0xFF}, {0x00, 0xFF}};
  for (const start_code_scan& scan : start_code_scans()) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
      const std::vector<uint8_t> b = dense_bytes(300, seed);
      for (const search_case& c : cases) {
        for (size_t from = 0; from < 20; ++from) {
          for (int64_t n = 0; from + static_cast<size_t>(n) + 3 <= b.size(); ++n) {
            ASSERT_EQ(scan.find(b.data() + from, n, c.value, c.mask), reference(b, from, n, c.value, c.mask))
                << scan.name << " seed " << seed << " from " << from << " n " << n << " value " << int{c.value};
          }
        }
      }
    }
  }
}

TEST(StartCodeSearch, FindsACodeAtEveryLaneOfALongRun) {
  for (const start_code_scan& scan : start_code_scans()) {
    for (size_t at = 0; at < 150; ++at) {
      std::vector<uint8_t> b(160, 0x01);  // 01 everywhere, no zero pair but the planted one
      b[at] = 0;
      b[at + 1] = 0;
      b[at + 2] = 1;
      b[at + 3] = 0xE5;
      EXPECT_EQ(scan.find(b.data(), 157, 0xE0, 0xF0), static_cast<int64_t>(at)) << scan.name << " at " << at;
      EXPECT_EQ(scan.find(b.data(), static_cast<int64_t>(at), 0xE0, 0xF0), -1) << scan.name << " before " << at;
      b[at + 3] = 0xC5;
      EXPECT_EQ(scan.find(b.data(), 157, 0xE0, 0xF0), -1) << scan.name << " other code at " << at;
    }
  }
}

}  // namespace
