/*
 * Serves one client from its request to the close of the connection. run() refuses the client or
 * picks a served stream and a sink, then stream() sends the packets in a loop, each waited for,
 * copied, altered and written. A step that returns anything but kOk ends the loop, and its Outcome
 * travels up to run(), which logs it and decides how to close. stream_bytes_sent_ drives both the
 * byte limits and the log, and started_ must be set before any check against the down windows.
 */
#include "stream_session.h"

#include <algorithm>
#include <stdexcept>
#include <variant>
#include <vector>

#include "byte_corruption.h"
#include "event_log.h"
#include "garbage.h"
#include "pacing.h"
#include "pes_split.h"
#include "request_reader.h"
#include "served_media.h"
#include "socket_util.h"
#include "tcp_stream_sink.h"
#include "timestamp_faults.h"
#include "udp_stream_sink.h"

namespace sim {

namespace {

constexpr std::size_t kMaxRequestBytes = 1024;
constexpr std::chrono::milliseconds kRequestTimeout{3000};
constexpr std::size_t kGarbageBlockSize = 64 * 1024;
constexpr std::uint64_t kSeedPerPid = 0x9e3779b97f4a7c15ULL;  // spreads the PIDs' seeds apart

// The first of --close-after-bytes and --stall-after-bytes decides.
struct ByteBudget {
  std::optional<std::uint64_t> limit;
  bool stall = false;
  bool lifted = false;  // a stall that ended: no limit any more

  explicit ByteBudget(const SessionSettings& settings) {
    const auto& close = settings.close_after_bytes;
    const auto& stall_after = settings.stall_after_bytes;
    // On a tie the stall wins. With a close at 5000 and a stall at 2000, the limit is 2000 and
    // stall is true.
    if (stall_after && (!close || *stall_after <= *close)) {
      limit = stall_after;
      stall = true;
    } else {
      limit = close;
    }
  }
  // How much of the next packet still fits: with a limit of 1000 and 900 sent, a packet of 184
  // gets 100. The inner min keeps the unsigned subtraction from wrapping once sent is past the
  // limit.
  std::size_t allowed(std::uint64_t sent, std::size_t wanted) const {
    if (!limit || lifted) return wanted;
    return static_cast<std::size_t>(std::min<std::uint64_t>(wanted, *limit - std::min(*limit, sent)));
  }
  bool exhausted(std::uint64_t sent) const { return limit && !lifted && sent >= *limit; }
};

}  // namespace

// media, settings, log and stop are kept as references, so they must outlive the session.
StreamSession::StreamSession(std::uint64_t id, UniqueFd fd, const sockaddr_in& peer,
                             const ServedMedia& media, const SessionSettings& settings,
                             EventLog& log, const StopSignal& stop)
    : id_(id),
      connection_(std::move(fd), stop),
      peer_(peer),
      media_(media),
      settings_(settings),
      log_(log),
      stop_(stop) {}

void StreamSession::note(const std::string& message) {
  log_.write("session " + std::to_string(id_) + ": " + message);
}

// Every end before streaming starts goes through here, so the log has a reason for each refused
// client.
void StreamSession::reject(const std::string& reason) {
  note("closing: " + reason);
  connection_.close_gracefully();
}

// The end of a window is not part of it: a connection at exactly `until` is served.
bool StreamSession::receiver_down(SteadyClock::time_point at) const {
  for (const auto& window : settings_.down_windows) {
    if (at >= window.from && at < window.until) return true;
  }
  return false;
}

// Relies on the windows being in time order. It compares with started_, not with the present, so a
// window stays the answer after its start has passed. A session begun at 12 s with windows at
// 10-11 s and 20-25 s gets 20 s.
std::optional<SteadyClock::time_point> StreamSession::next_down() const {
  for (const auto& window : settings_.down_windows) {
    if (started_ < window.from) return window.from;
  }
  return std::nullopt;
}

// A connection open when the receiver goes down: it is closed then.
bool StreamSession::goes_down_before(SteadyClock::time_point at) const {
  const auto down = next_down();
  return down && at >= *down;
}

void StreamSession::run() {
  note("connection from " + format_endpoint(peer_));
  started_ = SteadyClock::now();
  if (receiver_down(started_)) return reject("the receiver is down");
  const ReceivedRequest request =
      read_request(connection_.fd(), kMaxRequestBytes, kRequestTimeout, stop_);
  if (request.end != RequestEnd::kTerminator) {
    return reject(std::string(describe(request.end)) + ", received \"" + printable(request.bytes) +
                  "\"");
  }
  note("request \"" + printable(request.bytes) + "\"");
  const auto parsed = parse_stream_request(request.bytes);
  if (const auto* error = std::get_if<std::string>(&parsed)) return reject("bad request: " + *error);
  const auto& wanted = std::get<StreamRequest>(parsed);
  const ServedStream* served = media_.find(wanted.pid);
  if (served == nullptr) return reject("unknown PID " + hex(wanted.pid));
  // The time of connecting counts: a client that connects too early is refused even if its request
  // arrives after the PID's time.
  if (const auto late = settings_.pid_late_until.find(wanted.pid);
      late != settings_.pid_late_until.end() && started_ < late->second) {
    return reject("PID " + hex(wanted.pid) + " is late");
  }

  // Taken after the request was read, so a client slow to ask loses none of its streaming time and
  // the first packets are not already overdue.
  const auto start = SteadyClock::now();
  if (settings_.close_after_seconds) {
    connection_.set_deadline(start + std::chrono::duration_cast<SteadyClock::duration>(
                                         std::chrono::duration<double>(*settings_.close_after_seconds)));
  }
  // Opening the datagram sockets can throw, for example on a bad bind address; that refuses this
  // client instead of leaving run() as an exception.
  std::unique_ptr<StreamSink> sink;
  try {
    sink = make_sink(wanted);
  } catch (const std::exception& e) {
    return reject(e.what());
  }
  const Outcome outcome = stream(*served, *sink, start);
  note("ended (" + std::string(describe(outcome)) + ") after " +
       std::to_string(stream_bytes_sent_) + " stream bytes" +
       (corrupted_bytes_ > 0 ? ", " + std::to_string(corrupted_bytes_) + " of them changed" : ""));
  // The ends that come from this side: end of file, byte or time limit, start of a down window.
  // After the other outcomes nothing more is done to the connection here.
  if (outcome == Outcome::kOk || outcome == Outcome::kDeadline) {
    if (settings_.reset_at_close) {
      note("resetting the connection");
      connection_.reset();
    } else {
      connection_.close_gracefully();
    }
  }
}

std::unique_ptr<StreamSink> StreamSession::make_sink(const StreamRequest& request) {
  if (!request.udp_port) {
    note("streaming PID " + hex(request.pid) + " over TCP");
    return std::make_unique<TcpStreamSink>(connection_);
  }
  // Datagrams go to the host that made the TCP connection; only the port comes from the request.
  sockaddr_in destination = peer_;
  destination.sin_port = htons(*request.udp_port);
  note("streaming PID " + hex(request.pid) + " as datagrams to " + format_endpoint(destination));
  return std::make_unique<UdpStreamSink>(bound_udp_socket(settings_.bind_address),
                                         bound_udp_socket(settings_.bind_address), destination,
                                         settings_.udp_payload, settings_.udp_faults, connection_);
}

// Garbage goes through the sink like stream data but is not added to stream_bytes_sent_, so byte
// limits count from the first real byte.
Outcome StreamSession::send_garbage(StreamSink& sink) {
  if (settings_.garbage_bytes == 0) return Outcome::kOk;
  // One block is built and sent repeatedly: 150000 bytes go out as 65536, 65536 and 18928.
  const auto block = make_garbage(
      static_cast<std::size_t>(std::min<std::uint64_t>(settings_.garbage_bytes, kGarbageBlockSize)));
  for (std::uint64_t left = settings_.garbage_bytes; left > 0;) {
    const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
    if (const Outcome sent = sink.write(std::span(block).first(take)); sent != Outcome::kOk) {
      return sent;
    }
    left -= take;
  }
  return Outcome::kOk;
}

// finish() comes first so that bytes held by the sink go out before the close or the silence. A
// stall then waits with no end time of its own.
Outcome StreamSession::end_of_budget(StreamSink& sink, bool stall) {
  if (const Outcome finished = sink.finish(); finished != Outcome::kOk) return finished;
  if (!stall) return Outcome::kOk;
  note("stalling after " + std::to_string(stream_bytes_sent_) + " stream bytes");
  return connection_.wait_until(std::nullopt);
}

// Uses flush() rather than finish(), because the stream goes on afterwards.
Outcome StreamSession::pause(StreamSink& sink, double seconds) {
  if (const Outcome flushed = sink.flush(); flushed != Outcome::kOk) return flushed;
  note("silent for " + std::to_string(seconds) + " s after " + std::to_string(stream_bytes_sent_) +
       " stream bytes");
  const auto until = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                              std::chrono::duration<double>(seconds));
  if (const Outcome waited = connection_.wait_until(until); waited != Outcome::kOk) return waited;
  note("sending again");
  return Outcome::kOk;
}

Outcome StreamSession::stream(const ServedStream& served, StreamSink& sink,
                              SteadyClock::time_point start) {
  Pacer pacer(settings_.speed, start);
  ByteBudget budget(settings_);
  // At the end of the budget: the end of the stream, or with --stall-for-seconds a silence after
  // which the stream goes on where it stopped, later by the silence (true).
  Outcome ended = Outcome::kOk;
  auto stall_resumes = [&] {
    if (!budget.stall || !settings_.stall_for_seconds) {
      ended = end_of_budget(sink, budget.stall);
      return false;
    }
    if ((ended = pause(sink, *settings_.stall_for_seconds)) != Outcome::kOk) return false;
    // Moves the whole schedule by the silence: at speed 1 with a 5 s stall, a packet due 10 s
    // after the start is now due at 15 s. Otherwise all that fell due meanwhile would go out in a
    // burst.
    start += std::chrono::duration_cast<SteadyClock::duration>(
        std::chrono::duration<double>(*settings_.stall_for_seconds));
    pacer = Pacer(settings_.speed, start);
    budget.lifted = true;
    return true;
  };
  if (const Outcome sent = send_garbage(sink); sent != Outcome::kOk) return sent;
  // A limit of 0 is met here, before the first packet.
  if (budget.exhausted(stream_bytes_sent_) && !stall_resumes()) return ended;
  std::vector<std::uint8_t> packet_bytes;
  std::uint64_t shift = settings_.pts_shift;
  std::optional<std::uint8_t> stream_id;
  if (const auto found = settings_.stream_id_overrides.find(served.pid);
      found != settings_.stream_id_overrides.end()) {
    stream_id = found->second;
  }
  // Video or not is judged by the file's stream id, so an override changes neither the faults nor
  // the carry that apply.
  TimestampFaults faults(settings_.timestamp_faults, served.pid, is_video(served.stream_id));
  ByteCorruption corruption(settings_.corrupt_one_in, settings_.corrupt_seed ^ (served.pid * kSeedPerPid));
  std::optional<PesCarry> carry;
  if (settings_.audio_pes_carry > 0 && !is_video(served.stream_id)) carry.emplace(settings_.audio_pes_carry);
  std::int64_t round_clock = 0;
  for (;;) {
    for (const auto& packet : served.packets) {
      auto due = pacer.due(packet.clock + round_clock);
      // Cuts a wait that would run past the start of a down window, so the session wakes then:
      // with a packet due at 30 s and a window from 20 s, it wakes at 20 s and closes below.
      if (goes_down_before(due)) due = std::max(*next_down(), SteadyClock::now());
      if (pacer.paced() && due > SteadyClock::now()) {
        // Bytes still held by the sink would otherwise arrive late by the whole wait.
        if (const Outcome flushed = sink.flush(); flushed != Outcome::kOk) return flushed;
        if (const Outcome waited = connection_.wait_until(due); waited != Outcome::kOk) {
          return waited;
        }
      }
      if (goes_down_before(SteadyClock::now())) {
        note("the receiver goes down");
        return Outcome::kDeadline;
      }
      const auto original = served.packet_bytes(packet);
      // Works on a copy, since the served bytes are shared with other sessions. The vector is
      // reused to save allocations.
      packet_bytes.assign(original.begin(), original.end());
      // Asked before the time stamps are rewritten, so the faults see the packet as in the file.
      // round_clock makes the fault times count across loops.
      const std::uint64_t fault_shift =
          faults.shift_for(packet_bytes, packet.timestamps, packet.clock + round_clock);
      shift_timestamps(packet_bytes, packet.timestamps, (shift + fault_shift) % kTimestampModulus);
      corrupted_bytes_ += corruption.apply(packet_bytes);
      // Set after the corruption, so a changed byte cannot undo the override.
      if (stream_id) packet_bytes[kStreamIdAt] = *stream_id;
      if (carry) carry->apply(packet_bytes);
      // Measured on the altered copy. With 900 of 1000 bytes sent, a packet of 500 is cut to 100;
      // if the stall ends, the other 400 follow below.
      const std::size_t take = budget.allowed(stream_bytes_sent_, packet_bytes.size());
      const Outcome sent = sink.write(std::span(packet_bytes).first(take));
      if (sent != Outcome::kOk) return sent;
      stream_bytes_sent_ += take;
      if (budget.exhausted(stream_bytes_sent_) && !stall_resumes()) return ended;
      if (take < packet_bytes.size()) {  // the rest of a packet cut by the stall
        const Outcome rest = sink.write(std::span(packet_bytes).subspan(take));
        if (rest != Outcome::kOk) return rest;
        stream_bytes_sent_ += packet_bytes.size() - take;
      }
    }
    if (!settings_.loop) break;
    // Lets time stamps and pacing run on across the repetition. The shift wraps like the stamps
    // themselves, while round_clock just grows.
    shift = (shift + media_.repetition_pts()) % kTimestampModulus;
    round_clock += media_.repetition_clock();
  }
  return sink.finish();
}

}  // namespace sim
