// The stream ring buffer: free-space runs, start code search, copies and padding removal by
// stream position, also where the data crosses the end of storage, and the waits and fatal
// errors of its consumers.
#include "input/cbuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "buffer_feeder.h"
#include "input/stream_stopped.h"
#include "pes_builder.h"
#include "test_support.h"

namespace {
using namespace std::chrono_literals;
using pes::Bytes;
using pes::cat;
using pes::filler;
using pes::start_code;
using pes::write_now;
using pes::zeros;

constexpr uint8_t kIdUntouched = 0x5A;

// Moves a fresh buffer's positions on to `at` by writing and discarding, so that the next byte
// goes to storage offset at % capacity. Afterwards lIn = lOut = at.
void advance_empty(CBuffer& buffer, int64_t at) {
  // Needs a buffer nothing was written to, since pos counts from 0. Chunks of half the capacity
  // fit each time because the ring was emptied just before: for at = 248 and 64 bytes that is
  // seven chunks of 32 and one of 24. A failed ASSERT_TRUE leaves this helper only, not the
  // calling test.
  int64_t pos = 0;
  while (pos < at) {
    const int64_t n = std::min<int64_t>(at - pos, buffer.capacity() / 2);
    ASSERT_TRUE(write_now(buffer, filler(static_cast<size_t>(n), 99)));
    pos += n;
    buffer.DiscardToPtr(pos);
  }
}

// The search of the maxlen candidates from pos (0: as many as the ring holds) over bytes that are
// all there.
int64_t search_held(CBuffer& buffer, int64_t pos, int32_t maxlen, uint8_t value, uint8_t mask, uint8_t* id = nullptr) {
  // The end passed on is exclusive: pos 11 with maxlen 30 gives 41, so the last candidate is 40.
  return buffer.search(pos, pos + (maxlen == 0 ? buffer.capacity() : maxlen), value, mask, id, nullptr);
}

// The search as a scanner runs it over a buffer that a writer fills: on from where it stopped once
// more bytes came.
int64_t search_as_bytes_come(CBuffer& buffer, int64_t from, uint8_t value, uint8_t mask, uint8_t* id) {
  // Fixed before the loop, because from moves on with each partial search and the range must not
  // grow with it.
  const int64_t end = from + buffer.capacity();
  for (;;) {
    int64_t examined = -1;
    const int64_t found = buffer.search(from, end, value, mask, id, &examined);
    // kNoPosition leaves the loop too; only kNotYet means that more bytes could change the answer.
    if (found != byte_source::kNotYet) return found;
    from = examined;
    buffer.wait_for_bytes(wait_clock::now() + 100ms);
  }
}

// googletest runs suites whose names end in DeathTest ahead of the others, so keep that ending
// when renaming.
class CBufferDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { pes::use_threadsafe_death_tests(); }
};

// ---- free space ----

TEST(CBufferFreeSpace, NewBufferOffersAllButOneByteUntilSomethingIsReleased) {
  CBuffer buffer(64);
  uint8_t* base = nullptr;
  EXPECT_EQ(buffer.GetFreeSpace(&base), 63);
  buffer.CommitWrite(63);
  uint8_t* w = nullptr;
  EXPECT_EQ(buffer.GetFreeSpace(&w), 0);
  EXPECT_EQ(buffer.GetFillLevel(), 63);

  buffer.DiscardToPtr(1);  // one byte released: the last byte of storage becomes free
  // The write position is 63 and the read position 1, so the run stops at the end of storage after
  // one byte.
  EXPECT_EQ(buffer.GetFreeSpace(&w), 1);
  EXPECT_EQ(w, base + 63);
  buffer.CommitWrite(1);
  EXPECT_EQ(buffer.GetFreeSpace(&w), 0);

  buffer.DiscardToPtr(10);
  // Writing has reached stream position 64, which is storage offset 0. The run must end one byte
  // before the read offset 10, which leaves offsets 0 to 8.
  EXPECT_EQ(buffer.GetFreeSpace(&w), 9);
  EXPECT_EQ(w, base);
}

TEST(CBufferFreeSpace, RunGoesToTheEndOfStorageThenUpToOneBeforeTheReadPointer) {
  CBuffer buffer(64);
  uint8_t* base = nullptr;
  buffer.GetFreeSpace(&base);
  buffer.CommitWrite(40);
  buffer.DiscardToPtr(20);

  uint8_t* w = nullptr;
  // Storage offsets 40 to 63 make 24 bytes. The free bytes at the start of storage take a second
  // call, which offers 0 to 18, one short of the read offset 20.
  EXPECT_EQ(buffer.GetFreeSpace(&w), 24);
  EXPECT_EQ(w, base + 40);
  buffer.CommitWrite(24);

  EXPECT_EQ(buffer.GetFreeSpace(&w), 19);
  EXPECT_EQ(w, base);
  buffer.CommitWrite(19);
  EXPECT_EQ(buffer.GetFreeSpace(&w), 0);
  EXPECT_EQ(buffer.GetFillLevel(), 63);
}

// ---- search on data that is all there ----

struct SearchCase {
  // The cases expect a match where the id byte ANDed with mask equals value: E0 with F0 takes EA
  // but not F0, and 0 with 0 takes any id.
  const char* name;
  Bytes data;
  int64_t pos;
  int32_t maxlen;
  uint8_t value;
  uint8_t mask;
  int64_t expected;
  uint8_t expected_id;  // kIdUntouched when nothing may be stored
};

Bytes mixed_ids() {  // C0 at 0, BD at 9, F0 at 18, EA at 27
  return cat({start_code(0xC0), filler(5), start_code(0xBD), filler(5), start_code(0xF0), filler(5),
              start_code(0xEA), filler(30)});
}

TEST(CBufferSearch, FindsTheFirstMatchingStartCodeAmongMaxlenCandidates) {
  // A case expecting kNoPosition must hold maxlen + 3 bytes from pos on, or the search would
  // answer kNotYet. With 20 candidates from 0, the last one, 19, needs the bytes up to 22. In the
  // two cases from pos 11 the second code lies at 10 + 4 + 26 = 40, which 30 candidates just reach
  // and 29 do not.
  const std::vector<SearchCase> cases = {
      {"code at pos", cat({start_code(0xB3), filler(30)}), 0, 0, 0x00, 0x00, 0, 0xB3},
      {"extra leading zero", cat({filler(3), zeros(1), start_code(0xE0), filler(30)}), 0, 0, 0, 0, 4, 0xE0},
      {"pos past the first prefix byte", cat({start_code(0xB3), filler(10), start_code(0xB8), filler(30)}), 1, 0, 0,
       0, 14, 0xB8},
      {"value 0 mask 0 takes a picture start code", cat({filler(4), start_code(0x00), filler(30)}), 0, 0, 0, 0, 4,
       0x00},
      {"video family skips C0, BD and F0", mixed_ids(), 0, 0, 0xE0, 0xF0, 27, 0xEA},
      {"exact id", mixed_ids(), 0, 0, 0xBD, 0xFF, 9, 0xBD},
      {"MPEG audio family", mixed_ids(), 1, 50, 0xC0, 0xE0, kNoPosition, kIdUntouched},
      {"code at candidate maxlen-1", cat({filler(19), start_code(0xB3), filler(30)}), 0, 20, 0, 0, 19, 0xB3},
      {"code at candidate maxlen", cat({filler(20), start_code(0xB3), filler(30)}), 0, 20, 0, 0, kNoPosition,
       kIdUntouched},
      {"maxlen counts from pos, last candidate", cat({filler(10), start_code(0xB3), filler(26), start_code(0xE0),
                                                      filler(30)}),
       11, 30, 0, 0, 40, 0xE0},
      {"maxlen counts from pos, one short", cat({filler(10), start_code(0xB3), filler(26), start_code(0xE0),
                                                 filler(30)}),
       11, 29, 0, 0, kNoPosition, kIdUntouched},
      {"no match for the mask", cat({start_code(0xC0), filler(40)}), 0, 40, 0xE0, 0xF0, kNoPosition, kIdUntouched},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    CBuffer buffer(256);
    ASSERT_TRUE(write_now(buffer, c.data));
    uint8_t id = kIdUntouched;
    EXPECT_EQ(search_held(buffer, c.pos, c.maxlen, c.value, c.mask, &id), c.expected);
    EXPECT_EQ(id, c.expected_id);
  }
}

// ---- search over data that has not all arrived: it says so, and where to go on ----

struct PartialSearchCase {
  // In these cases examined is the larger of pos and the write position less 3, the first
  // candidate whose four bytes are not all there. Eight bytes held from 0 give 5; ten bytes held
  // with pos 10 give 10.
  const char* name;
  Bytes held;   // what has arrived
  Bytes more;   // what arrives next
  int64_t pos;
  int32_t maxlen;
  int64_t examined;  // where the search goes on after "not yet"
  int64_t expected;  // what it finds once `more` is there
  uint8_t expected_id;
};

TEST(CBufferSearch, SaysNotYetWhereTheArrivedBytesEndAndGoesOnFromThere) {
  // The third case has candidates 7 to 26 and holds bytes 0 to 28. Candidate 26 still lacks byte
  // 29, and once that comes the answer is final, although a code follows at 32.
  const Bytes stream = cat({filler(7), filler(25, 3), start_code(0xB3), filler(10)});  // code 25 after pos 7
  const std::vector<PartialSearchCase> cases = {
      {"a candidate needs all four bytes", cat({filler(5), Bytes{0x00, 0x00, 0x01}}), Bytes{0xE2}, 0, 0, 5, 5, 0xE2},
      {"at the write position", filler(10), cat({start_code(0xB3), filler(4)}), 10, 0, 10, 10, 0xB3},
      {"no match once maxlen candidates and the three bytes after them are there",
       Bytes(stream.begin(), stream.begin() + 7 + 22), Bytes{stream[7 + 22]}, 7, 20, 26, kNoPosition, kIdUntouched},
  };
  for (const PartialSearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    CBuffer buffer(256);
    ASSERT_TRUE(write_now(buffer, c.held));
    // Computed from the case's pos, not from examined, so the second search keeps the same last
    // candidate.
    const int64_t end = c.pos + (c.maxlen == 0 ? buffer.capacity() : c.maxlen);
    uint8_t id = kIdUntouched;
    int64_t examined = -1;
    EXPECT_EQ(buffer.search(c.pos, end, 0, 0, &id, &examined), byte_source::kNotYet);
    EXPECT_EQ(examined, c.examined);
    ASSERT_TRUE(write_now(buffer, c.more));
    EXPECT_EQ(buffer.search(examined, end, 0, 0, &id, &examined), c.expected);
    EXPECT_EQ(id, c.expected_id);
  }
}

// A start code whose first byte sits at storage offset `first` of a 64-byte ring, so that it
// continues at the start of storage.
class CBufferStraddle : public ::testing::TestWithParam<int> {};

TEST_P(CBufferStraddle, StartCodeAcrossTheEndIsFoundAtItsStreamPositionOnceThreeBytesWrapped) {
  const int first = GetParam();
  CBuffer buffer(64);
  const int64_t base = 3 * 64 + 56;  // storage offset 56, after three rounds
  advance_empty(buffer, base);
  const Bytes code = start_code(0xC0);
  // For first = 62, two bytes of the code end the storage and 01 C0 wrap round. The 0x77 padding
  // brings the wrapped part to three bytes in each variant.
  const size_t before_end = static_cast<size_t>(64 - first);
  ASSERT_TRUE(write_now(buffer, cat({filler(static_cast<size_t>(first - 56)), Bytes(code.begin(), code.begin() + before_end)})));
  Bytes wrapped(code.begin() + before_end, code.end());
  while (wrapped.size() < 3) wrapped.push_back(0x77);

  uint8_t id = kIdUntouched;
  int64_t examined = -1;
  const int64_t end = base + buffer.capacity();
  for (size_t held = 1; held < 3; ++held) {
    ASSERT_TRUE(write_now(buffer, Bytes{wrapped[held - 1]}));
    // Also expected for first = 61 with one byte wrapped, when the code is already complete: a
    // search across the end of storage waits for three bytes there.
    EXPECT_EQ(buffer.search(base, end, 0xC0, 0xFF, &id, &examined), byte_source::kNotYet)
        << held << " byte(s) at the start of storage";
  }
  ASSERT_TRUE(write_now(buffer, Bytes{wrapped[2]}));
  EXPECT_EQ(buffer.search(base, end, 0xC0, 0xFF, &id, &examined), base + (first - 56));
  EXPECT_EQ(id, 0xC0);
}

// These are all the offsets at which a four-byte code crosses the end; from 60 it would finish
// exactly at 63.
INSTANTIATE_TEST_SUITE_P(FirstByteAt, CBufferStraddle, ::testing::Values(61, 62, 63));

TEST_F(CBufferDeathTest, SearchOutsideTheHeldRangeEndsTheProcess) {
  CBuffer buffer(256);
  ASSERT_TRUE(write_now(buffer, filler(10)));
  // Position 11 is one past the write position; 10 itself would be a valid start that yields
  // kNotYet. EXPECT_EXIT runs its statement in a child process, so the buffer here lives on for
  // the second check.
  EXPECT_EXIT(search_held(buffer, 11, 20, 0, 0), ::testing::ExitedWithCode(1),
              pes::last_lines("ptr:11 lIn:10 lOut:0 len:20\nPufferfehler SearchStreamID"));
  buffer.DiscardToPtr(4);
  EXPECT_EXIT(search_held(buffer, 3, 0, 0, 0), ::testing::ExitedWithCode(1),
              pes::last_lines("ptr:3 lIn:10 lOut:4 len:256\nPufferfehler SearchStreamID"));
}

// ---- CopyBuffer ----

TEST(CBufferCopy, RangeAcrossTheEndOfStorageComesInStreamOrder) {
  CBuffer buffer(64);
  const int64_t base = 2 * 64 + 50;  // storage offset 50
  advance_empty(buffer, base);
  const Bytes data = filler(40, 17);  // storage 50..63, then 0..25
  ASSERT_TRUE(write_now(buffer, data));
  // Storage wraps after offset 13 of the data. The pair 13, 2 takes one byte from each side, 14,
  // 10 starts exactly at storage offset 0, and 20, 20 lies wholly behind the wrap.
  const std::vector<std::pair<int, int>> ranges = {{0, 40}, {3, 20}, {13, 2}, {14, 10}, {20, 20}};
  for (auto [offset, len] : ranges) {
    SCOPED_TRACE(::testing::Message() << "offset " << offset << " len " << len);
    Bytes copy(static_cast<size_t>(len), 0xEE);
    EXPECT_EQ(buffer.CopyBuffer(base + offset, copy.data(), len), 1);
    EXPECT_EQ(copy, Bytes(data.begin() + offset, data.begin() + offset + len));
  }
}

TEST(CBufferCopy, WaitsUntilTheWholeRangeHasArrived) {
  CBuffer buffer(64);
  advance_empty(buffer, 60);
  const Bytes data = filler(12, 5);
  ASSERT_TRUE(write_now(buffer, Bytes(data.begin(), data.begin() + 6)));
  // The rest comes only through the supply, a while after the copy began to wait.
  pes::BufferFeeder feeder(buffer, pes::FeedOptions{1, false, 0us});
  feeder.feed(Bytes(data.begin() + 6, data.end()), 100ms);
  Bytes copy(8, 0xEE);
  EXPECT_EQ(buffer.CopyBuffer(62, copy.data(), 8), 1);
  EXPECT_EQ(copy, Bytes(data.begin() + 2, data.begin() + 10));
}

TEST_F(CBufferDeathTest, CopyBeforeTheReleasedPositionEndsTheProcess) {
  CBuffer buffer(64);
  ASSERT_TRUE(write_now(buffer, filler(30)));
  buffer.DiscardToPtr(12);
  uint8_t copy[4];
  EXPECT_EXIT(buffer.CopyBuffer(11, copy, 4), ::testing::ExitedWithCode(1),
              pes::last_lines("ptr:11, lIn:30, lOut:12 len:4\nCopyBuffer: data not avaiable in buffer"));
}

TEST(CBufferWait, CopyWithNothingArrivingGivesUpAfterTheStateLine) {
  CBuffer buffer(64);
  ASSERT_TRUE(write_now(buffer, filler(5)));
  uint8_t copy[4];
  ::testing::internal::CaptureStderr();
  // Bytes 3 and 4 are held, 5 and 6 never come. Unlike a position outside the held range, this
  // must not end the process, so the message can be compared here.
  EXPECT_EQ(pes::loss_message([&] { buffer.CopyBuffer(3, copy, 4); }), "CopyBuffer: timeout waiting for data");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ptr:3, lIn:5, lOut:0 len:4\n");
}

// ---- RemovePadding ----

struct PaddingCase {
  const char* name;
  Bytes range;
  int32_t expected_len;
  int32_t expected_removed;
};

TEST(CBufferPadding, KeepsFourTrailingZerosAndDropsTheRestAlsoAcrossTheEnd) {
  // The number removed is the count of trailing zeros less 4, never below 0: 12 bytes and 10 zeros
  // shrink from 22 to 16. A run of zeros with data behind it stays whole.
  const std::vector<PaddingCase> cases = {
      {"no zeros", filler(20), 20, 0},
      {"three zeros", cat({filler(12), zeros(3)}), 15, 0},
      {"four zeros", cat({filler(12), zeros(4)}), 16, 0},
      {"five zeros", cat({filler(12), zeros(5)}), 16, 1},
      {"ten zeros", cat({filler(12), zeros(10)}), 16, 6},
      {"zeros inside only", cat({filler(5), zeros(10), filler(3)}), 18, 0},
      {"all eight zero", zeros(8), 4, 4},
      {"all four zero", zeros(4), 4, 0},
  };
  // Where the range lies: fresh at 3 followed by more data; ending exactly at lIn; ending at
  // storage offset 3 of a 64-byte ring, so that the zeros run across the end of storage.
  enum placement { contiguous, at_write_position, across_end };
  for (placement where : {contiguous, at_write_position, across_end}) {
    for (const PaddingCase& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << ", placement " << where);
      CBuffer buffer(64);
      const int64_t len = static_cast<int64_t>(c.range.size());
      int64_t pos = 3;
      if (where == across_end) {
        // The range ends before stream position 259, storage offset 3. For 22 bytes pos is 237,
        // and the ten zeros fill storage offsets 57 to 63 and 0 to 2.
        pos = 256 + 3 - len;
        advance_empty(buffer, pos - 5);
      }
      // This is where the next write lands: 0 in a fresh buffer, or pos - 5 after advance_empty.
      // The filler written from here brings the write position exactly to pos.
      const int64_t held_from = where == across_end ? pos - 5 : 0;
      ASSERT_TRUE(write_now(buffer, filler(static_cast<size_t>(pos - held_from), 1)));
      ASSERT_TRUE(write_now(buffer, c.range));
      if (where != at_write_position) {
        ASSERT_TRUE(write_now(buffer, filler(5, 2)));
      }
      // padding_removed is shared by all buffers and keeps its count between cases, so only the
      // difference tells what this call added.
      const int32_t removed_before = padding_removed.load();
      EXPECT_EQ(buffer.RemovePadding(pos, static_cast<int32_t>(len)), c.expected_len);
      EXPECT_EQ(padding_removed.load() - removed_before, c.expected_removed);
    }
  }
}

TEST_F(CBufferDeathTest, PaddingRemovalOutsideTheHeldRangeEndsTheProcess) {
  struct bad_range {
    int64_t pos;
    int32_t len;
    const char* state;
  };
  // Held: 12..29.
  for (const bad_range& r : {bad_range{30, 0, "ptr:30, lIn:30, lOut:12 len:0"},
                             bad_range{11, 4, "ptr:11, lIn:30, lOut:12 len:4"},
                             bad_range{20, 11, "ptr:20, lIn:30, lOut:12 len:11"}}) {
    SCOPED_TRACE(r.state);
    CBuffer buffer(64);
    ASSERT_TRUE(write_now(buffer, cat({filler(20), zeros(10)})));
    buffer.DiscardToPtr(12);
    EXPECT_EXIT(buffer.RemovePadding(r.pos, r.len), ::testing::ExitedWithCode(1),
                pes::last_lines(std::string(r.state) + "\nRemovePadding: data not avaiable in buffer"));
  }
}

// ---- DiscardToPtr ----

TEST(CBufferDiscard, DiscardingToTheWritePositionEmptiesTheBuffer) {
  CBuffer buffer(64);
  uint8_t* base = nullptr;
  buffer.GetFreeSpace(&base);
  ASSERT_TRUE(write_now(buffer, filler(10)));
  buffer.DiscardToPtr(10);
  EXPECT_EQ(buffer.GetFillLevel(), 0);
  uint8_t* w = nullptr;
  // An empty ring has 63 bytes of room, but this run covers only offsets 10 to 63. Discarding does
  // not move the write pointer back to the start of storage.
  EXPECT_EQ(buffer.GetFreeSpace(&w), 54);
  EXPECT_EQ(w, base + 10);
  // The next bytes are stream positions 10.. again.
  const Bytes more = cat({start_code(0xB3), filler(6)});
  ASSERT_TRUE(write_now(buffer, more));
  EXPECT_EQ(search_held(buffer, 10, 0, 0xB3, 0xFF), 10);
}

TEST_F(CBufferDeathTest, DiscardOutsideTheHeldRangeEndsTheProcess) {
  CBuffer buffer(64);
  ASSERT_TRUE(write_now(buffer, filler(10)));
  EXPECT_EXIT(buffer.DiscardToPtr(11), ::testing::ExitedWithCode(1),
              pes::last_lines("ptr:11 lIn:10 lOut:0\nUnderrun at DiscardToPtr"));
  // Discarding may go up to the write position and never back: once 5 is released, 4 is as much an
  // error as 11 was.
  buffer.DiscardToPtr(5);
  EXPECT_EXIT(buffer.DiscardToPtr(4), ::testing::ExitedWithCode(1),
              pes::last_lines("ptr:4 lIn:10 lOut:5\nUnderrun at DiscardToPtr"));
}

// ---- a long stream through a small ring, written by another thread ----

struct Planted {
  int64_t pos;
  uint8_t id;
  int zeros_before;  // zero bytes right before the start code
};

// A stream of filler with start codes every 8..70 bytes, with zero padding before some, and a
// few placed on purpose so that they straddle the end of a ring of `ring` bytes.
struct LongStream {
  Bytes bytes;
  std::vector<Planted> codes;
};

LongStream make_long_stream(int ring, size_t length) {
  static const uint8_t ids[] = {0xB3, 0xE0, 0xC0, 0xBD, 0x00, 0xB8, 0xEA, 0x01};
  LongStream s;
  // A fixed seed makes the stream the same in each run, so a reported start code index can be
  // reproduced.
  uint32_t random = 7;
  auto next_random = [&random] {
    random = random * 1103515245u + 12345u;
    return static_cast<int>(random >> 16);
  };
  s.bytes = filler(5, 3);
  for (int k = 0; s.bytes.size() < length; ++k) {
    const int padding = (k % 5 == 0) ? next_random() % 13 : 0;
    // The filler and padding are not yet appended, so the coming code will start at here + gap.
    // The search for a straddling gap below relies on that sum.
    const int64_t here = static_cast<int64_t>(s.bytes.size()) + padding;
    int gap = 8 + next_random() % 63;
    if (k % 3 == 0) {  // where the gap allows, put this code across the ring's end
      // The target is one of the last three ring offsets, from which a four-byte code must wrap:
      // 94, 95 or 96 for a ring of 97. The 63 gaps tried do not reach each offset of such a ring,
      // so the random gap stands when none fits.
      const int target = ring - 1 - next_random() % 3;
      for (int g = 8; g <= 70; ++g) {
        if ((here + g) % ring == target) gap = g;
      }
    }
    const Bytes run = filler(static_cast<size_t>(gap), static_cast<unsigned>(k));
    s.bytes.insert(s.bytes.end(), run.begin(), run.end());
    // The padding goes directly before the code, which makes it the tail of the range that starts
    // at the previous code, where RemovePadding looks for zeros.
    s.bytes.insert(s.bytes.end(), static_cast<size_t>(padding), 0x00);
    const uint8_t id = ids[static_cast<size_t>(k) % std::size(ids)];
    s.codes.push_back({static_cast<int64_t>(s.bytes.size()), id, padding});
    const Bytes code = start_code(id);
    s.bytes.insert(s.bytes.end(), code.begin(), code.end());
  }
  // The tail lets the last code be found even where it straddles the end, since the search then
  // wants three bytes at the start of storage.
  const Bytes tail = filler(8, 1);
  s.bytes.insert(s.bytes.end(), tail.begin(), tail.end());
  return s;
}

class CBufferThroughSmallRing : public ::testing::TestWithParam<pes::FeedOptions> {};

TEST_P(CBufferThroughSmallRing, SearchesCopiesAndPaddingRemovalGiveStreamOrderResults) {
  // The ring holds 96 bytes and must take a whole range plus the next code. At most that is 4 + 70
  // + 12 + 4 = 90 bytes, and 2 more when the code wraps. Longer gaps or a smaller ring could leave
  // the reader waiting for bytes that the writer has no room for.
  constexpr int kRing = 97;
  const LongStream stream = make_long_stream(kRing, 30000);
  int straddling = 0;
  for (const Planted& p : stream.codes) straddling += (p.pos % kRing) > kRing - 4;
  ASSERT_GE(straddling, 20) << "the fixture must put start codes across the ring's end";

  CBuffer buffer(kRing);
  // Declared after the buffer, so it is destroyed first and its thread is joined while the buffer
  // still exists, also when an ASSERT leaves the test early.
  pes::BufferFeeder feeder(buffer, GetParam());
  feeder.feed(stream.bytes);

  uint8_t id = kIdUntouched;
  int64_t current = search_as_bytes_come(buffer, 0, 0, 0, &id);
  ASSERT_EQ(current, stream.codes[0].pos);
  buffer.DiscardToPtr(current);
  int32_t expected_removed = 0;
  const int32_t removed_before = padding_removed.load();
  int mismatches = 0;
  for (size_t i = 1; i < stream.codes.size() && mismatches < 5; ++i) {
    const Planted& want = stream.codes[i];
    id = kIdUntouched;
    // Starting one past current keeps the code already found from being found again.
    const int64_t next = search_as_bytes_come(buffer, current + 1, 0, 0, &id);
    if (next != want.pos || id != want.id) {
      ++mismatches;
      ADD_FAILURE() << "start code " << i << ": found " << next << " id " << int(id) << ", planted at " << want.pos
                    << " id " << int(want.id);
      // A wrong position would shift each later comparison, so the loop ends here, while a
      // differing copy is only counted and the walk goes on.
      break;
    }
    const int32_t len = static_cast<int32_t>(next - current);
    Bytes copy(static_cast<size_t>(len));
    buffer.CopyBuffer(current, copy.data(), len);
    if (!std::equal(copy.begin(), copy.end(), stream.bytes.begin() + current)) {
      ++mismatches;
      ADD_FAILURE() << "copy of " << current << ".." << next << " differs from the stream";
    }
    // With 12 zeros before the next code, 8 are to be removed; with 4 or fewer, none.
    const int32_t excess = std::max(0, want.zeros_before - 4);
    expected_removed += excess;
    EXPECT_EQ(buffer.RemovePadding(current, len), len - excess) << "range " << current << ".." << next;
    // Releasing the range comes last, because the copy and the padding removal need it held, and
    // it must come, or the full ring would stop the writer.
    buffer.DiscardToPtr(next);
    current = next;
  }
  EXPECT_EQ(padding_removed.load() - removed_before, expected_removed);
  EXPECT_EQ(current, stream.codes.back().pos);
  feeder.stop();
}

// The writers commit single bytes, chunks of 1 to 13, chunks of up to 96, which is all the ring
// can hold, and chunks of up to 40 with a pause that makes the reader wait.
INSTANTIATE_TEST_SUITE_P(Writers, CBufferThroughSmallRing,
                         ::testing::Values(pes::FeedOptions{1, false, 0us}, pes::FeedOptions{13, true, 0us},
                                           pes::FeedOptions{96, true, 0us}, pes::FeedOptions{40, true, 50us}));

// ---- Stop ----

// A supply that stops the buffer at the first wait, as a channel that goes while its reader waits.
class stop_at_first_wait : public byte_supply {
 public:
  explicit stop_at_first_wait(CBuffer& buffer) : buffer_(buffer) {}
  void pump(wait_clock::time_point) override { buffer_.Stop(); }

 private:
  CBuffer& buffer_;
};

TEST(CBufferStop, EndsTheWaitsOfCopyAndOfBytesOnAFullRing) {
  CBuffer buffer(64);
  ASSERT_TRUE(write_now(buffer, filler(63)));  // full: nothing more can come in
  stop_at_first_wait supply(buffer);
  buffer.supply_from(&supply);
  uint8_t bytes[4];
  EXPECT_THROW(buffer.CopyBuffer(62, bytes, 4), stream_stopped);
  int64_t examined = -1;
  EXPECT_EQ(buffer.search(63, 63 + buffer.capacity(), 0, 0, nullptr, &examined), byte_source::kNotYet);
  EXPECT_THROW(buffer.wait_for_bytes(wait_clock::now() + 10s), stream_stopped);
}

// Without a supply, a Stop that comes from elsewhere ends the wait at its next look.
TEST(CBufferStop, EndsAWaitWithoutSupply) {
  CBuffer buffer(64);
  buffer.Stop();
  EXPECT_THROW(buffer.wait_for_bytes(wait_clock::now() + 10s), stream_stopped);
  uint8_t bytes[4];
  EXPECT_THROW(buffer.CopyBuffer(0, bytes, 4), stream_stopped);
}

TEST(CBufferStop, LaterWaitsEndAtOnceWithStreamStopped) {
  CBuffer buffer(64);
  const Bytes data = filler(10);
  ASSERT_TRUE(write_now(buffer, data));
  buffer.Stop();
  uint8_t bytes[4];
  // Bytes 8 and 9 are held but 10 and 11 are missing, so this copy would have to wait and throws
  // instead.
  EXPECT_THROW(buffer.CopyBuffer(8, bytes, 4), stream_stopped);
  EXPECT_THROW(buffer.wait_for_bytes(wait_clock::now() + 10s), stream_stopped);
  // What is there can still be copied.
  EXPECT_EQ(buffer.CopyBuffer(2, bytes, 4), 1);
  EXPECT_EQ(Bytes(bytes, bytes + 4), Bytes(data.begin() + 2, data.begin() + 6));
}

}  // namespace
