// The reader thread of a channel: moves every received byte into the channel's buffer, optionally
// into the raw log "log.%d", and keeps the reception statistics.
#include <arpa/inet.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/fatal_error.h"
#include "base/status_line.h"
#include "input/cstream.h"
#include "input/datagram_filter.h"

namespace {
constexpr int kDatagramBufferSize = 65536;
constexpr int kSequenceNumberSize = 4;
constexpr int kRealtimePriorityStep = 15;
constexpr int kReceiveTimeoutMilliseconds = 200;  // how often a quiet reader looks at the stop flag
// A stream receive returns once this much has arrived (or the time-out passed with less): the
// reader and the threads it wakes run a few times a second at broadcast rates, not per segment.
constexpr int kReceiveLowWater = 64 * 1024;
// Not before the channel is established: its first units come at once, as they did.
constexpr auto kLowWaterAfter = std::chrono::seconds(1);

// Every reader asks, but a refusal is the same for all of them: one warning per run.
std::atomic_flag realtime_refusal_shown = ATOMIC_FLAG_INIT;

void request_realtime_priority() {
  sched_param param{};
  param.sched_priority = sched_get_priority_min(SCHED_RR) + kRealtimePriorityStep;
  if (pthread_setschedparam(pthread_self(), SCHED_RR, &param) != 0 && !realtime_refusal_shown.test_and_set()) {
    print_line("WARNING: cannot enable real-time scheduling for read thread");
  }
}

FILE* open_raw_log(int number) {
  char name[32];
  std::snprintf(name, sizeof name, "log.%d", number);
  FILE* log = std::fopen(name, "w");
  if (log == nullptr) fatal_error("cannot open Logfile");
  return log;
}

uint32_t read_sequence_number(const uint8_t* bytes) {
  uint32_t value;
  std::memcpy(&value, bytes, sizeof value);
  return ntohl(value);
}

// Receives block, for at most the time-out, instead of a poll before every receive.
void set_receive_timeout(int socket) {
  timeval timeout{0, kReceiveTimeoutMilliseconds * 1000};
  setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

void prepare_sockets(const CStream* stream) {
  set_receive_timeout(stream->udp_sock != 0 ? stream->udp_sock : stream->sock);
}

// Once, kLowWaterAfter after the reader started (TCP only: datagrams come whole).
void batch_receives_once_established(const CStream* stream, bool& batching,
                                     std::chrono::steady_clock::time_point started) {
  if (batching || stream->udp_sock != 0 || std::chrono::steady_clock::now() - started < kLowWaterAfter) return;
  batching = true;
  int low_water = kReceiveLowWater;
  setsockopt(stream->sock, SOL_SOCKET, SO_RCVLOWAT, &low_water, sizeof low_water);
}

bool interrupted_or_timed_out() { return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK; }

void update_max_read(std::atomic<int32_t>& max_read, int32_t n) {
  if (n > max_read.load(std::memory_order_relaxed)) max_read.store(n, std::memory_order_relaxed);
}

// State of the datagram path between rounds.
struct datagram_state {
  std::vector<uint8_t> side_buffer = std::vector<uint8_t>(kDatagramBufferSize);
  const uint8_t* pending_pointer = nullptr;
  int32_t pending = 0;
  bool pending_held = false;  // the pending bytes are the filter's next held datagram
  datagram_filter filter;     // which datagrams from the receiver's address are the stream's
};

void publish_loss(CStream* stream, const datagram_filter& filter) {
  const int64_t lost = filter.lost();
  stream->stats.datagrams_lost.store(lost, std::memory_order_relaxed);
  const int64_t shown = lost > INT32_MAX ? INT32_MAX : lost;
  stream->stats.lost.store(static_cast<int32_t>(-shown), std::memory_order_relaxed);
}

// Receives one datagram; returns the payload bytes now at write_pointer (0 if it went to the side
// buffer or was dropped), or -1 when the socket failed.
int32_t receive_datagram(CStream* stream, datagram_state& state, uint8_t* write_pointer, int32_t free) {
  bool direct = free > kDatagramBufferSize;
  uint8_t* target = direct ? write_pointer : state.side_buffer.data();
  size_t offered = direct ? static_cast<size_t>(free) : kDatagramBufferSize;
  sockaddr_in sender{};
  socklen_t sender_length = sizeof sender;
  ssize_t length = recvfrom(stream->udp_sock, target, offered, 0, reinterpret_cast<sockaddr*>(&sender), &sender_length);
  if (length < 0) {
    if (!interrupted_or_timed_out()) {
      stream->buffer->context.note_end(errno);
      return -1;
    }
    // Quiet: what is held waits for no more datagrams.
    if (errno != EINTR && state.filter.give_up_gap()) publish_loss(stream, state.filter);
    return 0;
  }
  // Only the receiver's address counts; anything too short to carry its number is dropped.
  if (sender.sin_addr.s_addr != stream->receiver.s_addr || length < kSequenceNumberSize) return 0;
  int32_t payload = static_cast<int32_t>(length) - kSequenceNumberSize;
  uint32_t sequence = read_sequence_number(target + payload);
  const bool deliver = state.filter.accept(ntohs(sender.sin_port), sequence, target, payload);
  publish_loss(stream, state.filter);
  if (!deliver) return 0;
  if (direct) return payload;
  state.pending = payload;
  state.pending_pointer = state.side_buffer.data();
  return 0;
}

int32_t move_pending(datagram_state& state, uint8_t* write_pointer, int32_t free) {
  int32_t n = free < state.pending ? free : state.pending;
  std::memcpy(write_pointer, state.pending_pointer, static_cast<size_t>(n));
  state.pending_pointer += n;
  state.pending -= n;
  return n;
}

// One round: returns the bytes now at write_pointer, 0 for none, -1 to end the reader.
int32_t receive_some(CStream* stream, datagram_state& state, uint8_t* write_pointer, int32_t free) {
  if (stream->udp_sock == 0) {
    ssize_t n = recv(stream->sock, write_pointer, static_cast<size_t>(free), 0);
    if (n < 0 && interrupted_or_timed_out()) return 0;
    // A closed connection ends the reader instead of polling a dead socket; the consumers'
    // time-out then ends the recording as it would have.
    if (n <= 0) {
      stream->buffer->context.note_end(n == 0 ? 0 : errno);
      return -1;
    }
    return static_cast<int32_t>(n);
  }
  if (state.pending == 0) {
    if (const std::vector<uint8_t>* held = state.filter.ready()) {
      publish_loss(stream, state.filter);
      state.pending = static_cast<int32_t>(held->size());
      state.pending_pointer = held->data();
      state.pending_held = true;
    } else {
      int32_t n = receive_datagram(stream, state, write_pointer, free);
      if (n != 0 || state.pending == 0) return n;
    }
  }
  int32_t n = move_pending(state, write_pointer, free);
  if (state.pending == 0 && state.pending_held) {
    state.pending_held = false;
    state.filter.taken();
  }
  return n;
}
}  // namespace

void read_thread(CStream* stream) {
  if (stream->realtime) request_realtime_priority();
  FILE* log = stream->log ? open_raw_log(stream->number) : nullptr;
  datagram_state state;
  prepare_sockets(stream);
  const auto started = std::chrono::steady_clock::now();
  bool batching = false;
  CBuffer* buffer = stream->buffer;
  while (!stream->stopping.load()) {
    batch_receives_once_established(stream, batching, started);
    uint8_t* write_pointer = nullptr;
    int32_t free = buffer->GetFreeSpace(&write_pointer);
    if (free == 0) {
      buffer->WaitForFreeSpace();
      continue;
    }
    int32_t n = receive_some(stream, state, write_pointer, free);
    if (n < 0) {
      // Nothing more can come: a consumer that waits for more gives up at once instead of after
      // the silence limit, so that "-retry" connects again without delay.
      if (!stream->stopping.load()) buffer->MarkEnd();
      break;
    }
    if (n == 0) continue;
    if (log != nullptr) std::fwrite(write_pointer, 1, static_cast<size_t>(n), log);
    buffer->CommitWrite(n);
    buffer->context.note_data(n);
    stream->stats.bytes_in.fetch_add(n, std::memory_order_relaxed);
    update_max_read(stream->stats.max_read, n);
  }
  if (log != nullptr) std::fclose(log);
}
