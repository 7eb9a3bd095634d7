/*
 * Socket helpers with which the tests play the simulator's client over TCP and UDP. A request text
 * is built, sent on a fresh connection and answered by bytes that are collected until the peer
 * closes, a byte count is reached or a deadline passes. For datagrams the TCP connection supplies
 * the local address of the UDP socket and, by closing, marks the end of the stream. A connect or
 * bind that fails throws; a read that hits its limit returns what has arrived.
 */
#include "sim_client.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace simtest {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr int kUdpBufferBytes = 16 * 1024 * 1024;
constexpr std::size_t kMaxDatagram = 65536;

using SteadyClock = std::chrono::steady_clock;

// Rounds up, because the cast drops the fraction: with 0.4 ms left it gives 1, where 0 would end
// the wait early. A full millisecond or more past the deadline it gives 0, and poll then returns
// at once.
int ms_left(SteadyClock::time_point until) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - SteadyClock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count()) + 1;
}

sockaddr_in make_address(const char* host, std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (::inet_pton(AF_INET, host, &address.sin_addr) != 1) {
    throw std::runtime_error(std::string("bad address ") + host);
  }
  return address;
}

// A large buffer keeps datagrams from being lost while the test thread is
// not scheduled; the forced variant works as root, beyond rmem_max.
void enlarge_receive_buffer(int fd) {
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &kUdpBufferBytes, sizeof kUdpBufferBytes) != 0) {
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kUdpBufferBytes, sizeof kUdpBufferBytes);
  }
}

}  // namespace

UniqueFd connect_tcp(std::uint16_t port, const char* host) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_in address = make_address(host, port);
  if (!fd.valid() ||
      ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("cannot connect to port " + std::to_string(port));
  }
  return fd;
}

void send_text(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the test process.
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;  // the simulator may close early on bad input
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

Received read_until_closed(int fd, std::chrono::seconds limit) {
  Received received;
  // One deadline for the whole read, so a peer that trickles bytes cannot extend it.
  const auto until = SteadyClock::now() + limit;
  std::vector<std::uint8_t> chunk(kReadChunk);
  for (;;) {
    pollfd pfd{fd, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, ms_left(until));
    if (ready == 0) return received;
    if (ready < 0 && errno == EINTR) continue;
    const ssize_t got = ::recv(fd, chunk.data(), chunk.size(), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      received.closed = true;
      return received;
    }
    received.bytes.insert(received.bytes.end(), chunk.begin(), chunk.begin() + got);
  }
}

Bytes read_exactly(int fd, std::size_t n, std::chrono::seconds limit) {
  Bytes bytes;
  const auto until = SteadyClock::now() + limit;
  std::vector<std::uint8_t> chunk(kReadChunk);
  while (bytes.size() < n) {
    pollfd pfd{fd, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, ms_left(until));
    if (ready == 0) break;
    if (ready < 0 && errno == EINTR) continue;
    // Asking for no more than is missing leaves later bytes in the socket, where
    // stays_quiet_and_open can still see them.
    const ssize_t got = ::recv(fd, chunk.data(), std::min(chunk.size(), n - bytes.size()), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
  }
  return bytes;
}

// An end of stream also makes the socket readable, so a poll result of 0 rules out both data and a
// close.
bool stays_quiet_and_open(int fd, std::chrono::milliseconds window) {
  pollfd pfd{fd, POLLIN, 0};
  return ::poll(&pfd, 1, static_cast<int>(window.count())) == 0;
}

Received fetch(std::uint16_t port, std::string_view request, const char* host) {
  const UniqueFd fd = connect_tcp(port, host);
  send_text(fd.get(), request);
  return read_until_closed(fd.get());
}

std::string stream_request(std::uint16_t pid) {
  char text[64];
  std::snprintf(text, sizeof text, "GET /%x HTTP/1.0\r\n\r\n", static_cast<unsigned>(pid));
  return text;
}

// The PID goes out in hex and the port in decimal: 0x200 and 5000 give GET /200,5000.
std::string udp_stream_request(std::uint16_t pid, std::uint16_t udp_port) {
  char text[64];
  std::snprintf(text, sizeof text, "GET /%x,%u HTTP/1.0\r\n\r\n", static_cast<unsigned>(pid),
                static_cast<unsigned>(udp_port));
  return text;
}

void drain_datagrams(int udp_fd, std::vector<Datagram>& into) {
  std::array<std::uint8_t, kMaxDatagram> buffer{};
  for (;;) {
    Datagram datagram;
    socklen_t length = sizeof datagram.from;
    // MSG_DONTWAIT makes recvfrom fail once the queue is empty, which ends the loop; an empty
    // datagram gives 0 and is kept.
    const ssize_t got = ::recvfrom(udp_fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&datagram.from), &length);
    if (got < 0) return;
    datagram.bytes.assign(buffer.begin(), buffer.begin() + got);
    into.push_back(std::move(datagram));
  }
}

UdpListener udp_listener_for(int tcp_fd) {
  sockaddr_in local{};
  socklen_t length = sizeof local;
  ::getsockname(tcp_fd, reinterpret_cast<sockaddr*>(&local), &length);
  // Port 0 lets the system choose a free one at bind; the second getsockname reads back which it
  // was, for the request to name.
  local.sin_port = 0;
  UdpListener listener;
  listener.fd = UniqueFd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  enlarge_receive_buffer(listener.fd.get());
  if (::bind(listener.fd.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    throw std::runtime_error("cannot bind the UDP socket");
  }
  length = sizeof local;
  ::getsockname(listener.fd.get(), reinterpret_cast<sockaddr*>(&local), &length);
  listener.port = ntohs(local.sin_port);
  return listener;
}

// Leaves the data in the queue, so a later drain_datagrams still gets it.
bool wait_readable(int fd, std::chrono::milliseconds limit) {
  pollfd pfd{fd, POLLIN, 0};
  return ::poll(&pfd, 1, static_cast<int>(limit.count())) > 0;
}

UdpReception receive_udp_stream(std::uint16_t stream_port, std::uint16_t pid, const char* host) {
  UdpReception reception;
  const UniqueFd tcp = connect_tcp(stream_port, host);
  const UdpListener udp = udp_listener_for(tcp.get());
  // The socket is bound before the request goes out, so the first datagrams already have a queue
  // to land in.
  send_text(tcp.get(), udp_stream_request(pid, udp.port));

  const auto until = SteadyClock::now() + kReadLimit;
  std::array<std::uint8_t, 4096> scratch{};
  while (!reception.tcp_closed) {
    // Both sockets are watched together: reading TCP alone would let datagrams pile up until the
    // receive buffer is full and some are lost.
    pollfd fds[2] = {{udp.fd.get(), POLLIN, 0}, {tcp.get(), POLLIN, 0}};
    const int ready = ::poll(fds, 2, ms_left(until));
    if (ready == 0) break;
    if (ready < 0) continue;
    if (fds[0].revents != 0) drain_datagrams(udp.fd.get(), reception.datagrams);
    if (fds[1].revents != 0) {
      const ssize_t got = ::recv(tcp.get(), scratch.data(), scratch.size(), 0);
      if (got > 0) reception.tcp_bytes += static_cast<std::size_t>(got);
      if (got <= 0) reception.tcp_closed = true;
    }
  }
  // Loopback delivers at send time, so all datagrams are queued by now.
  drain_datagrams(udp.fd.get(), reception.datagrams);
  return reception;
}

std::string address_text(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  return text;
}

}  // namespace simtest
