// PTS, SCR and length fields of PES and pack headers, against byte vectors worked out by hand
// from the bit layout of ISO/IEC 13818-1 (2.4.3.7 and 2.5.3.3).
#include "index/header_fields.h"
#include "index/bit_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_support.h"

namespace {
using Bytes = std::vector<uint8_t>;

// Filler for bytes a function must leave alone: buffers start out full of it, so a write outside
// the expected range shows up as a changed byte. The bits are mixed, so stray zeros or ones both
// show.
constexpr uint8_t kUntouched = 0xA5;

// A 16-byte PES header copy: bytes 9..13 given, byte 7 given, the rest kUntouched.
Bytes header_with(uint8_t byte7, const Bytes& pts_bytes) {
  // The PTS bytes are copied with no length check; from offset 9 at most seven fit into the 16.
  Bytes h(16, kUntouched);
  h[7] = byte7;
  std::copy(pts_bytes.begin(), pts_bytes.end(), h.begin() + 9);
  return h;
}

struct PtsReadCase {
  const char* name;
  uint8_t byte7;
  Bytes pts_bytes;
  double expected;
};

// The top bit of byte 7 alone decides whether there is a PTS: 0x7F sets every other bit and still
// gives kNoPts. For 90000, bits 29..15 hold 2 and bits 14..0 hold 0x5F90; each group is shifted
// left by one and ends in a marker bit, giving 00 05 and BF 21.
TEST(PesPts, ReadsThe33BitFieldOrMinusOneWithAWarning) {
  const std::string warning = "pes_pts: Tried to get PTS, but none available\n";
  const std::vector<PtsReadCase> cases = {
      {"zero", 0x80, {0x21, 0x00, 0x01, 0x00, 0x01}, 0.0},
      {"largest", 0x80, {0x2F, 0xFF, 0xFF, 0xFF, 0xFF}, 8589934591.0},
      {"bit 32 alone", 0x80, {0x29, 0x00, 0x01, 0x00, 0x01}, 4294967296.0},
      {"one second", 0x80, {0x21, 0x00, 0x05, 0xBF, 0x21}, 90000.0},
      {"mixed bits", 0x80, {0x29, 0x8D, 0x15, 0xCF, 0x13}, 4886718345.0},
      {"PTS and DTS flags", 0xC0, {0x25, 0xAF, 0x37, 0xDE, 0x03}, 2882400001.0},
      {"no PTS flag", 0x7F, {0x21, 0x00, 0x05, 0xBF, 0x21}, kNoPts},
      {"no flags at all", 0x00, {0x2F, 0xFF, 0xFF, 0xFF, 0xFF}, kNoPts},
  };
  for (const PtsReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes h = header_with(c.byte7, c.pts_bytes);
    // Only the call under test runs between starting and ending the capture, so the text compared
    // is its output alone.
    testing::internal::CaptureStderr();
    const double pts = pes_pts(h.data());
    const std::string printed = testing::internal::GetCapturedStderr();
    // Exact comparison is sound here, since a double holds every 33-bit integer without rounding.
    EXPECT_EQ(pts, c.expected);
    // The expected value also selects the expected output: rows with a PTS, including a PTS of 0,
    // must print nothing.
    EXPECT_EQ(printed, c.expected == kNoPts ? warning : "");
  }
}

struct PtsWriteCase {
  double value;
  Bytes expected_bytes;
  double read_back;  // the truncated value, wrapped into 33 bits
};

// Values from 2^33 up lose 2^33, so 8589934593 is written as 1 and its last byte is 1 << 1 | 1 =
// 0x03. Negative values become 0 and do not wrap to the top of the range.
TEST(FillPesPts, WritesTruncatedWrappedValueSetsTheFlagAndHeaderDataLength) {
  const std::vector<PtsWriteCase> cases = {
      {0.0, {0x21, 0x00, 0x01, 0x00, 0x01}, 0.0},
      {8589934591.0, {0x2F, 0xFF, 0xFF, 0xFF, 0xFF}, 8589934591.0},
      {8589934592.0, {0x21, 0x00, 0x01, 0x00, 0x01}, 0.0},
      {90000.7, {0x21, 0x00, 0x05, 0xBF, 0x21}, 90000.0},
      {-5.0, {0x21, 0x00, 0x01, 0x00, 0x01}, 0.0},
      {8589934593.0, {0x21, 0x00, 0x01, 0x00, 0x03}, 1.0},
      {4886718345.0, {0x29, 0x8D, 0x15, 0xCF, 0x13}, 4886718345.0},
  };
  for (const PtsWriteCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::fixed << c.value);
    Bytes h(16, kUntouched);
    h[7] = 0x15;  // other flags that must survive
    fill_pes_pts(h.data(), c.value);
    EXPECT_EQ(Bytes(h.begin() + 9, h.begin() + 14), c.expected_bytes);
    // The PTS flag is or-ed in: 0x15 | 0x80 = 0x95.
    EXPECT_EQ(h[7], 0x95);
    // Header data length counts the five PTS bytes, 9 to 13.
    EXPECT_EQ(h[8], 5);
    EXPECT_EQ(Bytes(h.begin(), h.begin() + 7), Bytes(7, kUntouched));
    EXPECT_EQ(Bytes(h.begin() + 14, h.end()), Bytes(2, kUntouched));
    EXPECT_EQ(pes_pts(h.data()), c.read_back);
  }
}

// The wrap is decided before truncation: a value a fraction of a tick short of 2^33 is wrapped
// (and clamped at 0), so it is written as 0, the tick it rounds to modulo 2^33.
TEST(FillPesPts, FractionJustBelowTheWrapIsWrittenAsZero) {
  Bytes h(16, kUntouched);
  fill_pes_pts(h.data(), 8589934591.5);
  EXPECT_EQ(Bytes(h.begin() + 9, h.begin() + 14), (Bytes{0x21, 0x00, 0x01, 0x00, 0x01}));
  EXPECT_EQ(pes_pts(h.data()), 0.0);
}

struct ScrCase {
  double value;
  Bytes expected_bytes;  // pack bytes 4..9
};

TEST(FillPackScr, WritesBytesFourToNineOnly) {
  const std::vector<ScrCase> cases = {
      {0.0, {0x44, 0x00, 0x04, 0x00, 0x04, 0x01}},
      {8589934591.0, {0x7F, 0xFF, 0xFF, 0xFF, 0xFC, 0x01}},
      {8589934593.0, {0x44, 0x00, 0x04, 0x00, 0x0C, 0x01}},
      {90000.0, {0x44, 0x00, 0x16, 0xFC, 0x84, 0x01}},
      {4294967296.0, {0x64, 0x00, 0x04, 0x00, 0x04, 0x01}},
      {4886718345.0, {0x66, 0x34, 0x57, 0x3C, 0x4C, 0x01}},
      {-1.0, {0x44, 0x00, 0x04, 0x00, 0x04, 0x01}},
  };
  for (const ScrCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::fixed << c.value);
    Bytes pack(14, kUntouched);
    fill_pack_scr(pack.data(), c.value);
    EXPECT_EQ(Bytes(pack.begin() + 4, pack.begin() + 10), c.expected_bytes);
    EXPECT_EQ(Bytes(pack.begin(), pack.begin() + 4), Bytes(4, kUntouched));
    EXPECT_EQ(Bytes(pack.begin() + 10, pack.end()), Bytes(4, kUntouched));
  }
}

TEST(PesLength, WritesAndReadsBytesFourAndFiveBigEndian) {
  struct length_case {
    int length;
    uint8_t high;
    uint8_t low;
  };
  for (const length_case& c : {length_case{0, 0x00, 0x00}, length_case{0x1234, 0x12, 0x34},
                               length_case{2000, 0x07, 0xD0}, length_case{65535, 0xFF, 0xFF}}) {
    SCOPED_TRACE(c.length);
    Bytes h(16, kUntouched);
    fill_pes_len(h.data(), c.length);
    EXPECT_EQ(h[4], c.high);
    EXPECT_EQ(h[5], c.low);
    // With the two length bytes set back to the filler, one comparison of the whole buffer proves
    // that no other byte was written.
    h[4] = kUntouched;
    h[5] = kUntouched;
    EXPECT_EQ(h, Bytes(16, kUntouched));
    h[4] = c.high;
    h[5] = c.low;
    EXPECT_EQ(pes_len(h.data()), c.length);
  }
}

// 65535, the largest length two bytes can hold, is accepted in the test above; one more must end
// the process and not be cut to 0.
TEST(PesLengthDeathTest, LengthAbove65535EndsTheProcess) {
  pes::use_threadsafe_death_tests();
  Bytes h(16, 0);
  EXPECT_EXIT(fill_pes_len(h.data(), 65536), ::testing::ExitedWithCode(1),
              pes::last_lines("fill_pes_len: len > 0xffff"));
}

}  // namespace

// Fields of any width go in most significant bit first and run across byte boundaries; bits
// already in the output are overwritten, not or-ed into.
TEST(BitWriter, FieldsRunAcrossByteBoundaries) {
  // The value sits in the low bits, and the width says how many of them are written.
  struct Field {
    uint32_t value;
    int bits;
  };
  // In each row the widths add up to whole bytes, which the alignment check below relies on. In
  // the second row, 25200 is 0x6270; shifted left by one between the two markers it gives 80 C4
  // E1.
  const struct {
    std::vector<Field> fields;
    Bytes expected;
  } cases[] = {
      {{{0x000001, 24}, {0xBA, 8}}, {0x00, 0x00, 0x01, 0xBA}},
      {{{1, 1}, {25200, 22}, {1, 1}}, {0x80, 0xC4, 0xE1}},  // marker, rate_bound, marker
      {{{0x3, 2}, {1, 1}, {512, 13}}, {0xE2, 0x00}},       // '11', scale 1, size bound 512
      {{{0x5, 3}, {0x1F, 5}, {0xFFFFFFFF, 32}}, {0xBF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {{{0, 4}, {0, 4}}, {0x00}},
  };
  for (const auto& c : cases) {
    // Starting from all ones makes a writer that only ors its bits in fail wherever a zero is
    // expected.
    Bytes out(c.expected.size(), 0xFF);
    bit_writer w(out.data());
    for (const Field& f : c.fields) w.put(f.value, f.bits);
    EXPECT_TRUE(w.byte_aligned());
    EXPECT_EQ(w.bytes_written(), static_cast<int>(c.expected.size()));
    EXPECT_EQ(out, c.expected);
  }
}
