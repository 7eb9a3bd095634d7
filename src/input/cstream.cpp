/*
 * Opens, describes and closes the channel of one PID. Either constructor ends by taking the first
 * unit, so a finished channel has its list, stream id and coding. With a connection, the channel
 * joins the receiving loop before that; over a fed buffer, the caller supplies the bytes. If the
 * stream is lost meanwhile, the constructor undoes its own work and passes the exception on. The
 * status text is made from counters the receiving loop keeps, and each call begins the next
 * interval.
 */
#include "input/cstream.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "base/fatal_error.h"
#include "index/stream_type_detection.h"
#include "input/receive_loop.h"
#include "input/stream_connection.h"
#include "input/stream_reception.h"
#include "base/stream_loss.h"

int live_channels = 0;

namespace {
// nullptr stands for a kind without a name here, such as detect, whose type is still to be found.
const char* kind_name(stream_kind kind) {
  if (kind == stream_kind::video) return "video";
  if (kind == stream_kind::audio) return "audio";
  return nullptr;
}
}  // namespace

CStream::CStream(stream_kind opened_as, const char* host_name, int pid, int stream_port, int udp_port, bool log_flag,
                 bool debug_flag, bool realtime_flag)
    : number_(live_channels++),
      kind_(opened_as),
      pid_(pid),
      buffer_(std::make_unique<CBuffer>(kind_ == stream_kind::audio ? kAudioBufferSize : kVideoBufferSize)),
      log_(log_flag),
      realtime_(realtime_flag),
      debug_(debug_flag) {
  buffer_->context.describe(number_, kind_name(kind_), pid, host_name, stream_port, udp_port);
  try {
    sock_ = connect_stream(host_name, stream_port, pid, udp_port, &udp_sock_, &receiver_, buffer_->context);
    // The first rate counts from here: every byte received from now on counts.
    begin_status_interval();
    reception_ = std::make_unique<stream_reception>(*this);
    // Joined before the first unit is awaited, since its bytes come through the loop.
    receiving_loop().attach(*this);
    take_first_unit();
  } catch (const stream_lost&) {
    // Nothing came in time: the channel never came to be.
    tear_down();
    // The destructor does not run when a constructor throws, hence the explicit tear_down.
    throw;
  }
}

CStream::CStream(stream_kind opened_as, CBuffer* fed_buffer)
    : number_(live_channels++), kind_(opened_as), buffer_(fed_buffer), log_(false), realtime_(false), debug_(true) {
  try {
    take_first_unit();
  } catch (...) {  // stopped, lost, or an intercepted fatal condition
    // The channel never came to be: its list and scanner go, the buffer is stopped and stays with
    // the caller, whose supply may still refer to it.
    buffer_->Stop();
    list_.reset();
    // Members already built are destroyed as the exception leaves, so without this release the
    // caller's buffer would be freed.
    static_cast<void>(buffer_.release());
    --live_channels;
    throw;
  }
  begin_status_interval();
}

void CStream::take_first_unit() {
  list_ = std::make_unique<xlist>(*buffer_, kind_);
  stream_id_ = static_cast<uint8_t>(list_->sid());
  // Looked at but not released, so the unit stays in the list for the first consumer.
  const xelem first = list_->getelem();
  uint8_t probe[kCodingProbeBytes] = {};
  const int32_t probed = std::min(first.len, kCodingProbeBytes);
  if (probed > 0) buffer_->CopyBuffer(first.pos, probe, probed);  // indexed: the bytes are there
  coding_ = detected_coding(stream_id_, probe, probed);
}

CStream::~CStream() { tear_down(); }

void CStream::tear_down() {
  --live_channels;
  // Detached while the reception, sockets and buffer still exist; without a reception the channel
  // never joined the loop.
  if (reception_ != nullptr) receiving_loop().detach(*this);
  reception_.reset();
  buffer_->Stop();
  // The list and its scanner work on the buffer by reference, so they go before it.
  list_.reset();
  if (sock_ >= 0) close(sock_);
  if (udp_sock_ != 0) close(udp_sock_);
  buffer_.reset();
}

double CStream::first_pts() {
  xelem first = list_->getelem();
  if (first.kind != unit_sequence_header) {
    fatal_error("CStream::first_pts: the oldest unit does not begin with a sequence header");
  }
  return first.pts;
}

void CStream::status(char* text, int capacity, double drift) {
  if (capacity < kMinStatusCapacity) fatal_error("Wrong length");
  const auto now = std::chrono::steady_clock::now();
  const int64_t interval_us =
      std::chrono::duration_cast<std::chrono::microseconds>(now - status_interval_start_).count();
  // Taken and cleared in one step: what the reader adds meanwhile counts in the next interval.
  const int64_t bytes = stats_.bytes_in.exchange(0, std::memory_order_relaxed);
  const int32_t max_read = stats_.max_read.exchange(0, std::memory_order_relaxed);
  const int32_t removed = padding_removed.exchange(0, std::memory_order_relaxed);  // the video's count
  if (kind_ == stream_kind::video) padding_ = removed;
  constexpr int64_t kBitsPerByteTimesMicrosecondsPerMillisecond = 8 * 1000;
  // Bits per millisecond are kbit/s: 93750 bytes in 1000000 microseconds give 93750 * 8000 /
  // 1000000 = 750, shown as rt:0750.
  const int rate = interval_us > 0 ? static_cast<int>(bytes * kBitsPerByteTimesMicrosecondsPerMillisecond / interval_us) : 0;
  if (debug_) {
    // The lost count is only loaded, so it runs on across calls, while the exchanged counters
    // restart.
    std::snprintf(text, static_cast<size_t>(capacity), "rt:%04d bf:%05d dd:%5.1f pd:%6d rb:%4d pl:%4d", rate,
                  max_read, drift, padding_, buffer_->GetFillLevel() / 1024, stats_.lost.load(std::memory_order_relaxed));
  } else {
    std::snprintf(text, static_cast<size_t>(capacity), "rt:%04d", rate);
  }
  // The time taken before the counters were cleared, so no time is left out between two intervals.
  status_interval_start_ = now;
  padding_ = 0;
}

void CStream::begin_status_interval(std::chrono::steady_clock::time_point since) {
  status_interval_start_ = since;
  stats_.bytes_in.store(0, std::memory_order_relaxed);
  stats_.max_read.store(0, std::memory_order_relaxed);
  padding_removed.store(0, std::memory_order_relaxed);
}
