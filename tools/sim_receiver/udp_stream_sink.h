#pragma once

#include <netinet/in.h>

#include "client_connection.h"
#include "datagram_framer.h"
#include "rate_limiter.h"
#include "stream_sink.h"
#include "unique_fd.h"

namespace sim {

// Fast enough for any broadcast stream, slow enough that a loopback
// receiver's socket buffer does not overflow when pacing is off.
inline constexpr double kUdpMaxBitsPerSecond = 40e6;

// Sends the stream as datagrams to the client's address; the client's TCP
// connection stays open and silent, and its close ends the stream.
class UdpStreamSink final : public StreamSink, private DatagramOutput {
 public:
  // stray_socket: bound to another port of the same address, for the stray datagrams.
  UdpStreamSink(UniqueFd socket, UniqueFd stray_socket, const sockaddr_in& destination,
                std::size_t payload_size, UdpFaults faults, ClientConnection& control);

  Outcome write(std::span<const std::uint8_t> bytes) override { return framer_.add(bytes); }
  Outcome flush() override { return framer_.flush(); }
  Outcome finish() override { return framer_.finish(); }

 private:
  Outcome send_datagram(std::span<const std::uint8_t> datagram) override;
  Outcome send_stray(std::span<const std::uint8_t> datagram) override;
  Outcome send_from(int socket, std::span<const std::uint8_t> datagram);

  UniqueFd socket_;
  UniqueFd stray_socket_;
  sockaddr_in destination_;
  RateLimiter limiter_;
  ClientConnection& control_;
  DatagramFramer framer_;
};

}  // namespace sim
