#include "input/cbuffer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/fatal_error.h"
#include "base/status_line.h"
#include "index/start_code_search.h"
#include "index/video_padding.h"
#include "base/stream_loss.h"
#include "input/stream_stopped.h"

std::atomic<int32_t> padding_removed{0};

namespace {
constexpr int kStartCodePrefixSize = 3;  // 00 00 01, then the code byte
constexpr int kCacheLineBytes = 64;  // one fetch hint per line
}  // namespace

CBuffer::CBuffer(int32_t buffer_size) : size(buffer_size) {
  // The extra kScratchBytes are not ring space: search_range copies the ring's start there, so
  // that a start code across the end can be compared in one run.
  pBuf = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size) + kScratchBytes));
  if (pBuf == nullptr) fatal_error("CBuffer::CBuffer: Fehler malloc Puffer");
  pIn = pOut = pBuf;
}

CBuffer::~CBuffer() { std::free(pBuf); }

uint8_t* CBuffer::address_of(stream_pos pos) const {
  // With size 1000, pOut at offset 900 and lOut 5000, position 5150 gives 1050 and so lies at
  // offset 50.
  int64_t offset = (pOut - pBuf) + (pos - lOut);
  return pBuf + offset % size;
}

int32_t CBuffer::GetFreeSpace(uint8_t** write_pointer) {
  *write_pointer = pIn;
  int64_t run = pOut > pIn ? pOut - pIn : (pBuf + size) - pIn;
  if ((lIn - lOut) + run == size) --run;  // never fill the ring completely: pIn == pOut means empty
  return static_cast<int32_t>(run);
}

void CBuffer::CommitWrite(int32_t n) {
  pIn += n;
  lIn += n;
  last_added_.touch();
  if (pIn == pBuf + size) pIn = pBuf;
}

int32_t CBuffer::GetFillLevel() const { return static_cast<int32_t>(lIn - lOut); }

stream_pos CBuffer::received_end() const { return lIn; }

void CBuffer::DiscardToPtr(stream_pos ptr) {
  if (ptr < lOut || ptr > lIn) {
    print_line("ptr:%lld lIn:%lld lOut:%lld", (long long)ptr, (long long)lIn, (long long)lOut);
    fatal_error("Underrun at DiscardToPtr");
  }
  pOut += ptr - lOut;
  if (pOut >= pBuf + size) pOut -= size;
  lOut = ptr;
}

void CBuffer::Stop() { stopping_.store(true); }

void CBuffer::MarkEnd() { ended_ = true; }

int64_t CBuffer::examinable_from(stream_pos pos, const uint8_t* p) const {
  // A candidate needs the three bytes after it; one in the ring's last three bytes is compared in
  // the scratch copy, made once three bytes are held at the ring's start.
  int64_t examinable = lIn - kStartCodePrefixSize - pos;
  // With size 1000, p at offset 990 and pIn at 2, 7 positions can be examined, offsets 990 to 996.
  if (p > pIn && pIn - pBuf < kScratchBytes) examinable = (pBuf + size) - p - kStartCodePrefixSize;
  return examinable;
}

stream_pos CBuffer::search(stream_pos from, stream_pos end, uint8_t value, uint8_t mask, uint8_t* code,
                           stream_pos* examined) {
  if (from < lOut || from > lIn) {
    print_line("ptr:%lld lIn:%lld lOut:%lld len:%lld", (long long)from, (long long)lIn, (long long)lOut,
               (long long)(end - from));
    fatal_error("Pufferfehler SearchStreamID");
  }
  stream_pos pos = from;
  for (;;) {
    if (pos >= end) return kNoPosition;
    uint8_t* const p = address_of(pos);
    const int64_t examinable = examinable_from(pos, p);
    if (examinable <= 0) {
      if (examined != nullptr) *examined = pos;
      return kNotYet;
    }
    const int64_t n = examinable < end - pos ? examinable : end - pos;
    const stream_pos found = search_range(pos, p, n, value, mask, code);
    if (found != kNoPosition) return found;
    pos += n;
  }
}

bool CBuffer::copy(stream_pos pos, uint8_t* destination, int32_t n) {
  check_readable(pos, n);
  if (pos + n > lIn) return false;
  copy_out(address_of(pos), pIn, destination, n);
  return true;
}

// Without a supply nothing can come: the wait only lets the time pass.
void CBuffer::wait_for_bytes(wait_clock::time_point until) {
  if (stopping_.load()) throw stream_stopped{};
  if (supply_ != nullptr) {
    supply_->pump(until);
  } else if (!ended_) {
    std::this_thread::sleep_until(until);
  }
  if (stopping_.load()) throw stream_stopped{};
}

bool CBuffer::ended() const { return ended_; }

stream_pos CBuffer::search_range(stream_pos pos, uint8_t* p, int64_t n, uint8_t value, uint8_t mask, uint8_t* id) {
  uint8_t* const end = pBuf + size;
  // The bytes a search of the run up to the ring's end reads past it go on at the ring's start:
  // copy those (and only those: past the received end the ring holds no stream bytes yet).
  const int64_t past_end = (p - pBuf) + n + kStartCodePrefixSize - size;
  // With size 1000, p at offset 990 and n 20, 13 bytes lie past the end but 3 are copied: the
  // first search covers 10 positions, the second the other 10 from pBuf.
  if (past_end > 0) std::memcpy(end, pBuf, static_cast<size_t>(std::min<int64_t>(past_end, kScratchBytes)));
  const int64_t first = end - p < n ? end - p : n;
  int64_t hit = find_start_code(p, first, value, mask);
  if (hit < 0 && first < n) {
    hit = find_start_code(pBuf, n - first, value, mask);
    if (hit >= 0) hit += first;
  }
  if (hit < 0) return kNoPosition;
  if (id != nullptr) {
    // The code byte may have wrapped even if the hit did not: a hit at offset 998 has it at offset
    // 1.
    const int64_t offset = (p - pBuf) + hit + kStartCodePrefixSize;
    *id = pBuf[offset % size];
  }
  return pos + hit;
}

void CBuffer::print_state(stream_pos pos, int32_t len) const {
  print_line("ptr:%lld, lIn:%lld, lOut:%lld len:%d", (long long)pos, (long long)lIn, (long long)lOut, len);
}

bool CBuffer::wait_for_more() {
  if (stopping_.load()) throw stream_stopped{};
  if (ended_) return false;
  const int64_t before = lIn;
  silence_watch watch;
  wait_clock::time_point next_look;
  bool added = false;
  while (!(added = lIn != before) && !ended_ && !watch.gives_up(last_added_, next_look)) {
    if (supply_ != nullptr) {
      supply_->pump(next_look);
    } else {
      std::this_thread::sleep_until(next_look);  // nothing can come: the silence runs out
    }
    if (stopping_.load()) throw stream_stopped{};
  }
  return added;
}

void CBuffer::wait_for_data(const char* timeout_message, stream_pos pos, int32_t len) {
  while (pos + len > lIn) {
    if (!wait_for_more()) {
      if (loss_ends_recording()) print_state(pos, len);
      context.set_as_fatal_context();
      stream_lost_here(timeout_message);
    }
  }
}

void CBuffer::check_readable(stream_pos pos, int32_t len) const {
  if (pos < lOut || len < 0) {
    print_state(pos, len);
    fatal_error("CopyBuffer: data not avaiable in buffer");
  }
}

void CBuffer::copy_out(const uint8_t* q, const uint8_t* in, uint8_t* destination, int32_t len) const {
  const uint8_t* const end = pBuf + size;
  // The stored bytes wrap only if q lies behind the writing end. With size 1000, q at offset 990
  // and len 30, 10 bytes come from the end and 20 from the start.
  if (q > in) {
    int64_t first = end - q;
    if (first > len) first = len;
    std::memcpy(destination, q, static_cast<size_t>(first));
    std::memcpy(destination + first, pBuf, static_cast<size_t>(len - first));
  } else {
    std::memcpy(destination, q, static_cast<size_t>(len));
  }
}

// A hint, no read: bytes not yet received may be among them. Clipped by offsets, so that no
// pointer is formed past the ring, also after a copy that wrapped.
void CBuffer::fetch_after(const uint8_t* q, int32_t copied, int32_t len) const {
  const int64_t from = (q - pBuf) + copied;
  // Negative after a copy that wrapped, 990 + 30 in a ring of 1000 giving -20, and the loop then
  // does nothing.
  const int64_t n = std::min<int64_t>(len, size - from);
  for (int64_t k = 0; k < n; k += kCacheLineBytes) __builtin_prefetch(pBuf + from + k);
}

int CBuffer::CopyBuffer(stream_pos pos, uint8_t* destination, int32_t len, int32_t fetch_ahead) {
  check_readable(pos, len);
  wait_for_data("CopyBuffer: timeout waiting for data", pos, len);
  const uint8_t* const q = address_of(pos);
  copy_out(q, pIn, destination, len);
  if (fetch_ahead > 0) fetch_after(q, len, fetch_ahead);
  return 1;
}

int32_t CBuffer::RemovePadding(stream_pos pos, int32_t len) {
  if (pos < lOut || pos >= lIn || len < 0 || pos + len > lIn) {
    print_state(pos, len);
    fatal_error("RemovePadding: data not avaiable in buffer");
  }
  uint8_t* p = address_of(pos + len);
  int32_t zeros = 0;
  while (zeros < len) {
    p = (p == pBuf) ? pBuf + size - 1 : p - 1;
    if (*p != 0) break;
    ++zeros;
  }
  const int32_t kept = length_without_padding(len, zeros);
  if (kept < len) padding_removed.fetch_add(len - kept, std::memory_order_relaxed);
  return kept;
}
