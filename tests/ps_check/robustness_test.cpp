// Damaged input: every truncation and corruption ends in a clear problem,
// never in a read outside the buffer (the sanitizer build watches that).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check_helpers.h"
#include "pack_builder.h"

namespace psc_test {
namespace {

bool mentions(const CheckResult& result, const std::string& text) {
  return joined(result.problems).find(text) != std::string::npos;
}

TEST(Robustness, EveryTruncationIsCaught) {
  const ByteVec whole = join(valid_recording_plans());
  for (std::size_t size = 0; size < whole.size(); ++size) {
    const ByteVec cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    const CheckResult result = check_recording({{"rec.vob", cut}});
    if (size % kPack != 0)
      EXPECT_TRUE(mentions(result, "not a whole number of 2048-byte packs")) << size;
    else if (size == 0)
      EXPECT_TRUE(mentions(result, "file holds no whole pack"));
    else
      EXPECT_EQ(result.problem_count, 0u) << size;  // whole packs of a valid recording
  }
}

TEST(Robustness, DamagedFixedHeaderBytesAreAlwaysCaught) {
  const ByteVec whole = join(valid_recording_plans());
  const std::size_t fixed[] = {0, 1, 2, 3, 4, 10, 11, 12, 13};  // start code, '01', mux rate
  for (std::size_t pack = 0; pack < whole.size() / kPack; ++pack) {
    for (std::size_t offset : fixed) {
      ByteVec damaged = whole;
      damaged[pack * kPack + offset] ^= 0xFF;
      const CheckResult result = check_recording({{"rec.vob", damaged}});
      EXPECT_TRUE(mentions(result, "rec.vob: pack " + std::to_string(pack) + ": "))
          << "pack " << pack << " byte " << offset;
    }
  }
}

TEST(Robustness, EveryHeaderByteDamageStaysInsideTheBuffer) {
  // All bytes before the payload of the first pack (pack, system and PES
  // headers) with every single-bit flip; the outcome is not fixed, only that
  // each run ends and names the file when it complains.
  const ByteVec whole = join(valid_recording_plans());
  std::uint64_t complaints = 0;
  for (std::size_t offset = 0; offset < 14 + 21 + 14 + 4; ++offset) {
    for (int bit = 0; bit < 8; ++bit) {
      ByteVec damaged = whole;
      damaged[offset] ^= static_cast<std::uint8_t>(1u << bit);
      const CheckResult result = check_recording({{"rec.vob", damaged}});
      for (const std::string& problem : result.problems)
        EXPECT_EQ(problem.rfind("rec.vob: ", 0), 0u) << problem;
      complaints += result.problem_count != 0 ? 1 : 0;
    }
  }
  // Only a few flips (inside the SCR value or PTS value) keep a valid pack.
  EXPECT_GT(complaints, 53u * 8 * 3 / 4);
}

TEST(Robustness, GarbageFileReportsEveryPack) {
  ByteVec garbage(3 * kPack + 17);
  for (std::size_t i = 0; i < garbage.size(); ++i)
    garbage[i] = static_cast<std::uint8_t>(i * 131 + 7);
  const CheckResult result = check_recording({{"junk.vob", garbage}});
  EXPECT_EQ(result.problem_count, 4u);
  EXPECT_TRUE(mentions(result, "junk.vob: pack 0: bad pack start code (07 8a 0d 90)"));
  EXPECT_TRUE(mentions(result, "junk.vob: pack 2: bad pack start code"));
  EXPECT_TRUE(mentions(result, "junk.vob: file size is not a whole number of 2048-byte packs "
                               "(17 bytes after the last whole pack)"));
}

TEST(Robustness, AllZeroPackIsNotAPack) {
  const CheckResult result = check_recording({{"zero.vob", ByteVec(kPack, 0)}});
  EXPECT_EQ(joined(result.problems), "zero.vob: pack 0: bad pack start code (00 00 00 00)\n");
}

TEST(Robustness, HugeSystemHeaderLengthIsContained) {
  ByteVec bytes = join(valid_recording_plans());
  bytes[18] = 0xFF;
  bytes[19] = 0xFF;
  const CheckResult result = check_recording({{"rec.vob", bytes}});
  EXPECT_TRUE(mentions(result, "rec.vob: pack 0: system header length does not fit the pack "
                               "(header_length 65535)"));
}

}  // namespace
}  // namespace psc_test
