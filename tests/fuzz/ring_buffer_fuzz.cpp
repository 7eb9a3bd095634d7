// The stream buffer's ring against a model that keeps every byte: a small ring (so writes, searches,
// copies and padding removal wrap around its end again and again), driven by the input's operations
// from one thread and only over bytes it holds, so nothing waits. Every answer must be the model's.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/fatal_error.h"
#include "fuzz_input.h"
#include "input/cbuffer.h"

namespace {
constexpr int32_t kMinRing = 8;
constexpr int kKeptZeros = 4;  // padding removal leaves this many zeros

class operations {
 public:
  explicit operations(fuzz::input data) : data_(data) {}
  bool more() const { return at_ < data_.size(); }
  uint8_t byte() { return more() ? data_[at_++] : 0; }
  int word() { return byte() << 8 | byte(); }
  // A value in [0, n].
  int64_t upto(int64_t n) { return n <= 0 ? 0 : word() % (n + 1); }

 private:
  fuzz::input data_;
  size_t at_ = 0;
};

struct model {
  std::vector<uint8_t> stream;  // every byte written
  stream_pos out = 0;           // discarded up to here
  stream_pos in() const { return static_cast<stream_pos>(stream.size()); }
};

void write(CBuffer& ring, model& m, operations& ops) {
  int n = ops.byte() + 1;
  while (n > 0) {
    uint8_t* at = nullptr;
    const int32_t free = ring.GetFreeSpace(&at);
    fuzz::require(free >= 0 && m.in() - m.out + free < ring.capacity(), "free space", free, m.in() - m.out);
    if (free == 0) return;
    const int chunk = std::min(n, free);
    for (int i = 0; i < chunk; ++i) {
      at[i] = ops.byte();
      m.stream.push_back(at[i]);
    }
    ring.CommitWrite(chunk);
    n -= chunk;
  }
}

stream_pos model_search(const model& m, stream_pos pos, int64_t n, uint8_t value, uint8_t mask) {
  for (stream_pos i = pos; i < pos + n; ++i) {
    const uint8_t* p = m.stream.data() + i;
    if (p[0] == 0 && p[1] == 0 && p[2] == 1 && (p[3] & mask) == value) return i;
  }
  return kNoPosition;
}

void search(CBuffer& ring, const model& m, operations& ops) {
  constexpr uint8_t kMasks[] = {0x00, 0xF0, 0xFF, 0xE0};
  const stream_pos pos = m.out + ops.upto(m.in() - m.out);
  // Candidates with two bytes held after their code byte: one in the ring's last three bytes is
  // examined once three bytes are held at its start (before that, the search says not yet).
  const int64_t examinable = m.in() - 5 - pos;
  if (examinable <= 0) return;
  const auto n = static_cast<int32_t>(1 + ops.upto(examinable - 1));
  const uint8_t mask = kMasks[ops.byte() % std::size(kMasks)];
  const uint8_t value = ops.byte() & mask;
  uint8_t id = 0;
  const stream_pos found = ring.search(pos, pos + n, value, mask, &id, nullptr);
  const stream_pos expected = model_search(m, pos, n, value, mask);
  fuzz::require(found == expected, "search result", found, expected);
  if (found != kNoPosition) fuzz::require(id == m.stream[found + 3], "search id", id, m.stream[found + 3]);
}

void copy(CBuffer& ring, const model& m, operations& ops) {
  const stream_pos pos = m.out + ops.upto(m.in() - m.out);
  const auto len = static_cast<int32_t>(ops.upto(m.in() - pos));
  std::vector<uint8_t> out(static_cast<size_t>(len) + 1);
  ring.CopyBuffer(pos, out.data(), len);
  fuzz::require(std::equal(out.begin(), out.end() - 1, m.stream.begin() + pos), "copied bytes", pos, len);
}

void remove_padding(CBuffer& ring, const model& m, operations& ops) {
  if (m.in() == m.out) return;
  const stream_pos pos = m.out + ops.upto(m.in() - m.out - 1);
  const auto len = static_cast<int32_t>(ops.upto(m.in() - pos));
  int zeros = 0;
  while (zeros < len && m.stream[pos + len - 1 - zeros] == 0) ++zeros;
  const int32_t expected = zeros <= kKeptZeros ? len : len - (zeros - kKeptZeros);
  const int32_t kept = ring.RemovePadding(pos, len);
  fuzz::require(kept == expected, "padding removal", kept, expected);
}

void discard(CBuffer& ring, model& m, operations& ops) {
  m.out += ops.upto(m.in() - m.out);
  ring.DiscardToPtr(m.out);
  fuzz::require(ring.GetFillLevel() == m.in() - m.out, "fill level", ring.GetFillLevel(), m.in() - m.out);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::prepare();
  operations ops({data, size});
  CBuffer ring(kMinRing + ops.word() % 4096);
  model m;
  try {
    while (ops.more()) {
      switch (ops.byte() % 5) {
        case 0: write(ring, m, ops); break;
        case 1: search(ring, m, ops); break;
        case 2: copy(ring, m, ops); break;
        case 3: remove_padding(ring, m, ops); break;
        default: discard(ring, m, ops); break;
      }
    }
  } catch (const fatal_condition& condition) {
    fuzz::violation(condition.message.c_str());  // every operation stays within the bytes held
  }
  return 0;
}
