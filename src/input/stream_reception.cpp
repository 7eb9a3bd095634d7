#include "input/stream_reception.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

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
// A quiet socket for this long: datagrams held for a missing one are written without it.
constexpr auto kQuietDatagrams = std::chrono::milliseconds(200);
// A stream socket counts as readable once this much has arrived (the loop's bounded wait takes
// what is there after it): the loop runs a few times a second at broadcast rates, not per segment.
constexpr int kReceiveLowWater = 64 * 1024;
// Not before the channel is established: its first units come at once, as they did.
constexpr auto kLowWaterAfter = std::chrono::seconds(1);

// "-log": log.N in the working directory, which the context line names, as a failure is most
// often a folder that cannot be written.
FILE* open_raw_log(int number) {
  char name[32];
  std::snprintf(name, sizeof name, "log.%d", number);
  FILE* log = std::fopen(name, "w");
  if (log != nullptr) return log;
  const int reason = errno;
  char folder[PATH_MAX];
  set_fatal_context("%s/%s: open: %s", getcwd(folder, sizeof folder) != nullptr ? folder : ".", name,
                    std::strerror(reason));
  fatal_error("cannot open Logfile");
}

uint32_t read_sequence_number(const uint8_t* bytes) {
  uint32_t value;
  std::memcpy(&value, bytes, sizeof value);
  return ntohl(value);
}

// Once, kLowWaterAfter after the channel was connected (TCP only: datagrams come whole).
void batch_receives_once_established(const CStream* stream, bool& batching,
                                     std::chrono::steady_clock::time_point started,
                                     std::chrono::steady_clock::time_point now) {
  if (batching || stream->datagram_socket() != 0 || now - started < kLowWaterAfter) return;
  batching = true;
  int low_water = kReceiveLowWater;
  // Without the mark every segment is received on its own: more wake-ups, the same bytes.
  if (setsockopt(stream->stream_socket(), SOL_SOCKET, SO_RCVLOWAT, &low_water, sizeof low_water) != 0) {
    print_line("WARNING: cannot batch the receives of stream %d: %s", stream->number(), std::strerror(errno));
  }
}

bool nothing_queued() { return errno == EAGAIN || errno == EWOULDBLOCK; }

void update_max_read(std::atomic<int32_t>& max_read, int32_t n) {
  if (n > max_read.load(std::memory_order_relaxed)) max_read.store(n, std::memory_order_relaxed);
}

}  // namespace

// State of the datagram path between rounds.
struct stream_reception::datagram_state {
  std::vector<uint8_t> side_buffer = std::vector<uint8_t>(kDatagramBufferSize);
  const uint8_t* pending_pointer = nullptr;
  int32_t pending = 0;
  bool pending_held = false;  // the pending bytes are the filter's next held datagram
  datagram_filter filter;     // which datagrams from the receiver's address are the stream's
  bool drained = false;       // the last receive found nothing queued
};

namespace {
using datagram_state = stream_reception::datagram_state;

void publish_loss(CStream* stream, const datagram_filter& filter) {
  const int64_t lost = filter.lost();
  stream->stats().datagrams_lost.store(lost, std::memory_order_relaxed);
  const int64_t shown = lost > INT32_MAX ? INT32_MAX : lost;
  stream->stats().lost.store(static_cast<int32_t>(-shown), std::memory_order_relaxed);
}

// Receives one datagram; returns the payload bytes now at write_pointer (0 if it went to the side
// buffer or was dropped), or -1 when the socket failed.
int32_t receive_datagram(CStream* stream, datagram_state& state, uint8_t* write_pointer, int32_t free) {
  bool direct = free > kDatagramBufferSize;
  uint8_t* target = direct ? write_pointer : state.side_buffer.data();
  size_t offered = direct ? static_cast<size_t>(free) : kDatagramBufferSize;
  sockaddr_in sender{};
  socklen_t sender_length = sizeof sender;
  ssize_t length =
      recvfrom(stream->datagram_socket(), target, offered, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sender), &sender_length);
  if (length < 0) {
    if (errno == EINTR) return 0;
    if (!nothing_queued()) {
      stream->buffer().context.note_end(errno);
      return -1;
    }
    state.drained = true;
    return 0;
  }
  // Only the receiver's address counts; anything too short to carry its number is dropped.
  if (sender.sin_addr.s_addr != stream->receiver_address().s_addr || length < kSequenceNumberSize) return 0;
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

// One round: returns the bytes now at write_pointer, 0 for none, -1 once the connection ended;
// state.drained tells that nothing more is queued.
int32_t receive_some(CStream* stream, datagram_state& state, uint8_t* write_pointer, int32_t free) {
  if (stream->datagram_socket() == 0) {
    ssize_t n = recv(stream->stream_socket(), write_pointer, static_cast<size_t>(free), MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) return 0;
    if (n < 0 && nothing_queued()) {
      state.drained = true;
      return 0;
    }
    // A closed connection is polled no more.
    if (n <= 0) {
      stream->buffer().context.note_end(n == 0 ? 0 : errno);
      return -1;
    }
    // A stream receive takes all that is queued up to the room offered.
    if (n < free) state.drained = true;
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

stream_reception::stream_reception(CStream& channel)
    : channel_(channel),
      datagrams_(std::make_unique<datagram_state>()),
      started_(std::chrono::steady_clock::now()),
      last_arrival_(started_),
      last_receive_(started_) {
  if (channel_.logs_input()) log_ = open_raw_log(channel_.number());
}

stream_reception::~stream_reception() {
  if (log_ != nullptr) std::fclose(log_);
}

int stream_reception::socket_to_poll() const {
  if (ended_ || channel_.buffer().GetFillLevel() >= channel_.buffer().capacity() - 1) return -1;
  return channel_.datagram_socket() != 0 ? channel_.datagram_socket() : channel_.stream_socket();
}

bool stream_reception::holds_bytes() const { return datagrams_->pending > 0; }

void stream_reception::receive_queued(std::chrono::steady_clock::time_point now) {
  if (ended_) return;
  batch_receives_once_established(&channel_, batching_, started_, now);
  CBuffer* buffer = &channel_.buffer();
  datagram_state& state = *datagrams_;
  state.drained = false;
  last_receive_ = now;
  while (!state.drained) {
    uint8_t* write_pointer = nullptr;
    const int32_t free = buffer->GetFreeSpace(&write_pointer);
    if (free == 0) return;
    const int32_t n = receive_some(&channel_, state, write_pointer, free);
    if (n < 0) {
      // Nothing more can come: a consumer that waits for more gives up at once instead of after
      // the silence limit, so that "-retry" connects again without delay.
      ended_ = true;
      buffer->MarkEnd();
      return;
    }
    if (!state.drained) last_arrival_ = now;
    if (n == 0) continue;
    if (log_ != nullptr) std::fwrite(write_pointer, 1, static_cast<size_t>(n), log_);
    buffer->CommitWrite(n);
    buffer->context.note_data(n);
    channel_.stats().bytes_in.fetch_add(n, std::memory_order_relaxed);
    update_max_read(channel_.stats().max_read, n);
  }
}

void stream_reception::look_at_quiet(std::chrono::steady_clock::time_point now) {
  if (channel_.datagram_socket() == 0 || now - last_arrival_ < kQuietDatagrams) return;
  // Quiet: what is held waits for no more datagrams.
  if (datagrams_->filter.give_up_gap()) publish_loss(&channel_, datagrams_->filter);
  last_arrival_ = now;
}
