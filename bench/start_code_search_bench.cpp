// The start-code search is the recorder's hot loop: every received video byte passes it. Measured
// on real video bytes (the file named by QUORIX_BENCH_VIDEO, e.g. the sample's video stream,
// repeated to 4 MB), where a 01 byte comes every few dozen bytes, and for comparison on random
// bytes. Side by side in one run: CBuffer::search (the widest scan this processor runs), each
// form of the scan on its own (AVX2, SSE2, the memchr scan that jumps from 01 byte to 01 byte),
// and a plain byte-by-byte scan.
//   QUORIX_BENCH_VIDEO=video.m2v build/bench/start_code_search_bench --benchmark_min_time=1
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "index/start_code_search.h"
#include "input/cbuffer.h"

namespace {
constexpr int32_t kBufferSize = 4000000;
constexpr int32_t kPayload = kBufferSize - 1;

// Random bytes with a start code about every 2 KiB (slices), none of the searched id.
std::vector<uint8_t> random_stream() {
  std::vector<uint8_t> bytes(kPayload);
  std::mt19937 random(7);
  for (auto& b : bytes) b = static_cast<uint8_t>(random());
  for (size_t i = 0; i + 4 < bytes.size(); i += 2048) {
    bytes[i] = 0;
    bytes[i + 1] = 0;
    bytes[i + 2] = 1;
    bytes[i + 3] = 0x01 + static_cast<uint8_t>(i % 0xAF);  // slice start codes
  }
  return bytes;
}

// The video file repeated to the buffer's size; empty without the file.
std::vector<uint8_t> video_stream() {
  const char* name = std::getenv("QUORIX_BENCH_VIDEO");
  if (name == nullptr) return {};
  std::ifstream in(name, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.empty()) return {};
  std::vector<uint8_t> bytes;
  while (bytes.size() < static_cast<size_t>(kPayload)) bytes.insert(bytes.end(), file.begin(), file.end());
  bytes.resize(kPayload);
  return bytes;
}

// The searched code never occurs (a video PES header in a video elementary stream), but once at
// the end: every byte is scanned.
std::vector<uint8_t> with_match_at_end(std::vector<uint8_t> bytes) {
  for (size_t i = 0; i + 3 < bytes.size(); ++i) {
    if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && (bytes[i + 3] & 0xF0) == 0xE0) bytes[i + 3] = 0xB5;
  }
  std::memcpy(bytes.data() + bytes.size() - 8, "\x00\x00\x01\xE0", 4);
  return bytes;
}

const std::vector<uint8_t>& stream(int64_t kind) {
  static const std::vector<uint8_t> random = with_match_at_end(random_stream());
  static const std::vector<uint8_t> video = [] {
    std::vector<uint8_t> v = video_stream();
    return v.empty() ? v : with_match_at_end(std::move(v));
  }();
  return kind == 0 ? video : random;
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

bool skip_without_video(benchmark::State& state, const std::vector<uint8_t>& bytes) {
  if (!bytes.empty()) return false;
  state.SkipWithError("QUORIX_BENCH_VIDEO names no file of video bytes");
  return true;
}

void BM_BufferSearch(benchmark::State& state) {
  const auto& bytes = stream(state.range(0));
  if (skip_without_video(state, bytes)) return;
  CBuffer* buffer = filled_buffer(bytes);
  for (auto _ : state) benchmark::DoNotOptimize(buffer->search(0, buffer->capacity(), 0xE0, 0xF0, nullptr, nullptr));
  state.SetBytesProcessed(state.iterations() * kPayload);
  delete buffer;
}

// One form of the scan (second argument: its place among start_code_scans()) over the bytes.
void BM_ScanForm(benchmark::State& state) {
  const auto& bytes = stream(state.range(0));
  if (skip_without_video(state, bytes)) return;
  const start_code_scan& scan = start_code_scans()[static_cast<size_t>(state.range(1))];
  state.SetLabel(scan.name);
  const auto n = static_cast<int64_t>(bytes.size()) - 3;
  for (auto _ : state) benchmark::DoNotOptimize(scan.find(bytes.data(), n, 0xE0, 0xF0));
  state.SetBytesProcessed(state.iterations() * kPayload);
}

void every_form(benchmark::internal::Benchmark* b) {
  for (int64_t kind = 0; kind <= 1; ++kind) {
    for (size_t form = 0; form < start_code_scans().size(); ++form) b->Args({kind, static_cast<int64_t>(form)});
  }
}

void BM_NaiveByteScan(benchmark::State& state) {
  const auto& bytes = stream(state.range(0));
  if (skip_without_video(state, bytes)) return;
  for (auto _ : state) benchmark::DoNotOptimize(naive_search(bytes, 0xE0, 0xF0));
  state.SetBytesProcessed(state.iterations() * kPayload);
}
}  // namespace

// Argument 0: the real video bytes; 1: random bytes.
BENCHMARK(BM_BufferSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanForm)->Apply(every_form)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NaiveByteScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
