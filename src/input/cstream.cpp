#include "input/cstream.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include "base/fatal_error.h"
#include "input/receive_loop.h"
#include "input/stream_connection.h"
#include "input/stream_reception.h"
#include "base/stream_loss.h"

int live_channels = 0;

namespace {
const char* kind_name(int32_t kind) {
  if (kind == kind_video) return "video";
  if (kind == kind_audio) return "audio";
  return nullptr;
}
}  // namespace

CStream::CStream(int32_t stream_kind, const char* host_name, int pid, int stream_port, int udp_port, bool log_flag,
                 bool debug_flag, bool realtime_flag)
    : number(live_channels++), kind(stream_kind), pid(pid), log(log_flag), realtime(realtime_flag), debug(debug_flag) {
  buffer = new CBuffer(kind == kind_audio ? kAudioBufferSize : kVideoBufferSize);
  buffer->context.describe(number, kind_name(kind), pid, host_name, stream_port, udp_port);
  try {
    sock = connect_stream(host_name, stream_port, pid, udp_port, &udp_sock, &receiver, buffer->context);
    // The first rate counts from here: every byte received from now on counts.
    begin_status_interval();
    reception = std::make_unique<stream_reception>(*this);
    receiving_loop().attach(*this);
    list = new xlist(*buffer, kind);
    sid = received_sid = static_cast<uint8_t>(list->sid());
  } catch (const stream_lost&) {
    // Nothing came in time: the channel never came to be.
    tear_down();
    throw;
  }
}

CStream::CStream(int32_t stream_kind, CBuffer* fed_buffer)
    : number(live_channels++), kind(stream_kind), buffer(fed_buffer), log(false), realtime(false), debug(true) {
  try {
    list = new xlist(*buffer, kind);
    sid = received_sid = static_cast<uint8_t>(list->sid());
  } catch (...) {  // stopped, lost, or an intercepted fatal condition
    // The channel never came to be: its list and scanner go, the buffer is stopped and stays with
    // the caller, whose writer may still be at it.
    buffer->Stop();
    delete list;
    --live_channels;
    throw;
  }
  begin_status_interval();
}

CStream::~CStream() { tear_down(); }

void CStream::tear_down() {
  --live_channels;
  if (reception != nullptr) receiving_loop().detach(*this);
  reception.reset();
  buffer->Stop();
  delete list;
  if (sock >= 0) close(sock);
  if (udp_sock != 0) close(udp_sock);
  delete buffer;
}

double CStream::first_pts() {
  xelem first = list->getelem();
  if (first.kind != unit_sequence_header) {
    fatal_error("CStream::first_pts: the oldest unit does not begin with a sequence header");
  }
  return first.pts;
}

void CStream::status(char* text, int capacity) {
  if (capacity < kMinStatusCapacity) fatal_error("Wrong length");
  const auto now = std::chrono::steady_clock::now();
  const int64_t interval_us =
      std::chrono::duration_cast<std::chrono::microseconds>(now - status_interval_start).count();
  // Taken and cleared in one step: what the reader adds meanwhile counts in the next interval.
  const int64_t bytes = stats.bytes_in.exchange(0, std::memory_order_relaxed);
  const int32_t max_read = stats.max_read.exchange(0, std::memory_order_relaxed);
  const int32_t removed = padding_removed.exchange(0, std::memory_order_relaxed);  // the video's count
  if (kind == kind_video) padding = removed;
  constexpr int64_t kBitsPerByteTimesMicrosecondsPerMillisecond = 8 * 1000;
  const int rate = interval_us > 0 ? static_cast<int>(bytes * kBitsPerByteTimesMicrosecondsPerMillisecond / interval_us) : 0;
  if (debug) {
    std::snprintf(text, static_cast<size_t>(capacity), "rt:%04d bf:%05d dd:%5.1f pd:%6d rb:%4d pl:%4d", rate,
                  max_read, drift, padding, buffer->GetFillLevel() / 1024, stats.lost.load(std::memory_order_relaxed));
  } else {
    std::snprintf(text, static_cast<size_t>(capacity), "rt:%04d", rate);
  }
  status_interval_start = now;
  padding = 0;
}

void CStream::begin_status_interval() {
  status_interval_start = std::chrono::steady_clock::now();
  stats.bytes_in.store(0, std::memory_order_relaxed);
  stats.max_read.store(0, std::memory_order_relaxed);
  padding_removed.store(0, std::memory_order_relaxed);
}
