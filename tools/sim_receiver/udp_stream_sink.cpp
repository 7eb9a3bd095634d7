/*
 * Sends the framer's datagrams over UDP at a limited rate. Stream bytes enter through the framer,
 * which calls back into send_datagram or send_stray; both end in send_from with a different
 * socket. They share one limiter, and waits run on the control connection, so any wait can end the
 * stream.
 */
#include "udp_stream_sink.h"

#include <sys/socket.h>

#include <cerrno>
#include <utility>

namespace sim {
namespace {
constexpr std::chrono::milliseconds kRetryAfterFullBuffer{1};
}

UdpStreamSink::UdpStreamSink(UniqueFd socket, UniqueFd stray_socket, const sockaddr_in& destination,
                             std::size_t payload_size, UdpFaults faults,
                             ClientConnection& control)
    : socket_(std::move(socket)),
      stray_socket_(std::move(stray_socket)),
      destination_(destination),
      limiter_(kUdpMaxBitsPerSecond),
      control_(control),
      framer_(payload_size, faults, *this) {}

Outcome UdpStreamSink::send_datagram(std::span<const std::uint8_t> datagram) {
  return send_from(socket_.get(), datagram);
}

Outcome UdpStreamSink::send_stray(std::span<const std::uint8_t> datagram) {
  return send_from(stray_socket_.get(), datagram);
}

Outcome UdpStreamSink::send_from(int socket, std::span<const std::uint8_t> datagram) {
  const auto now = SteadyClock::now();
  const auto send_at = limiter_.send_at(now);
  // Waiting on the control connection also notices the client leaving.
  const Outcome waited = control_.wait_until(send_at);
  if (waited != Outcome::kOk) return waited;
  for (;;) {
    const ssize_t sent =
        ::sendto(socket, datagram.data(), datagram.size(), MSG_DONTWAIT,
                 reinterpret_cast<const sockaddr*>(&destination_), sizeof destination_);
    if (sent >= 0) break;
    if (errno == EINTR) continue;
    // A full buffer is temporary, so the same datagram is tried again after 1 ms; other errors end
    // the stream.
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOBUFS) return Outcome::kFailed;
    const Outcome retry = control_.wait_until(SteadyClock::now() + kRetryAfterFullBuffer);
    if (retry != Outcome::kOk) return retry;
  }
  // Reads the clock again, since the waits above may have made the earlier time stale.
  limiter_.sent(datagram.size(), SteadyClock::now());
  return Outcome::kOk;
}

}  // namespace sim
