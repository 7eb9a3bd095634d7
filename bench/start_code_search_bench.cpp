// The start-code search is the recorder's hot loop: every received video byte passes it. This
// compares CBuffer::SearchStreamID with a plain byte-by-byte scan of the same data, side by side in
// one run (the ratio is the figure; absolute times depend on the machine).
//   build/bench/start_code_search_bench --benchmark_min_time=1
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "input/cbuffer.h"

namespace {
constexpr int32_t kBufferSize = 4000000;
constexpr int32_t kPayload = kBufferSize - 1;

// Video-like bytes: random, with a start code about every 2 KiB (slices), none of the searched id.
std::vector<uint8_t> make_stream() {
  std::vector<uint8_t> bytes(kPayload);
  std::mt19937 random(7);
  for (auto& b : bytes) b = static_cast<uint8_t>(random());
  for (size_t i = 0; i + 4 < bytes.size(); i += 2048) {
    bytes[i] = 0;
    bytes[i + 1] = 0;
    bytes[i + 2] = 1;
    bytes[i + 3] = 0x01 + static_cast<uint8_t>(i % 0xAF);  // slice start codes
  }
  // The one match, at the end.
  std::memcpy(bytes.data() + bytes.size() - 8, "\x00\x00\x01\xE0", 4);
  return bytes;
}

CBuffer* filled_buffer(const std::vector<uint8_t>& bytes) {
  auto* buffer = new CBuffer(kBufferSize);
  uint8_t* at = nullptr;
  int32_t free = buffer->GetFreeSpace(&at);
  std::memcpy(at, bytes.data(), static_cast<size_t>(free));
  buffer->CommitWrite(free);
  return buffer;
}

int64_t naive_search(const std::vector<uint8_t>& b, uint8_t value, uint8_t mask) {
  for (size_t i = 0; i + 3 < b.size(); ++i) {
    if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1 && (b[i + 3] & mask) == value) return static_cast<int64_t>(i);
  }
  return -1;
}

void BM_SearchStreamID(benchmark::State& state) {
  auto bytes = make_stream();
  CBuffer* buffer = filled_buffer(bytes);
  for (auto _ : state) benchmark::DoNotOptimize(buffer->SearchStreamID(0, 0, 0xE0, 0xF0));
  state.SetBytesProcessed(state.iterations() * kPayload);
  delete buffer;
}

void BM_NaiveByteScan(benchmark::State& state) {
  auto bytes = make_stream();
  for (auto _ : state) benchmark::DoNotOptimize(naive_search(bytes, 0xE0, 0xF0));
  state.SetBytesProcessed(state.iterations() * kPayload);
}
}  // namespace

BENCHMARK(BM_SearchStreamID)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NaiveByteScan)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
