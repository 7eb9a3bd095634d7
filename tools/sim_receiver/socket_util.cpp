/*
 * Creates and describes the IPv4 sockets that are handed around as UniqueFd. The set-up functions
 * turn a failed system call into a std::runtime_error with the errno text, while
 * accept_nonblocking passes on whatever accept4 gave. Binding and listening are separate steps
 * that listen_tcp joins, so a caller of bind_tcp can read the port with local_port before any
 * client can connect.
 */
#include "socket_util.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace sim {
namespace {

constexpr int kListenBacklog = 16;

// Reads errno, so it has to follow the failing call before another one overwrites the value.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

in_addr parse_ipv4(const std::string& address) {
  in_addr parsed{};
  // inet_pton takes dotted numbers only, so a host name such as "localhost" or an empty string
  // ends here. It sets no errno for such text, hence no fail().
  if (::inet_pton(AF_INET, address.c_str(), &parsed) != 1) {
    throw std::runtime_error("not an IPv4 address: " + address);
  }
  return parsed;
}

sockaddr_in make_address(const std::string& address, std::uint16_t port) {
  sockaddr_in socket_address{};
  socket_address.sin_family = AF_INET;
  socket_address.sin_addr = parse_ipv4(address);
  socket_address.sin_port = htons(port);
  return socket_address;
}

}  // namespace

UniqueFd bind_tcp(const std::string& address, std::uint16_t port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd.valid()) fail("socket");
  // Has to be set before bind: it lets a restarted program take its port again while old
  // connections linger in TIME_WAIT.
  const int on = 1;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const sockaddr_in socket_address = make_address(address, port);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&socket_address), sizeof socket_address) !=
      0) {
    fail("bind " + address + ":" + std::to_string(port));
  }
  return fd;
}

void start_listening(int socket) {
  if (::listen(socket, kListenBacklog) != 0) fail("listen");
}

UniqueFd listen_tcp(const std::string& address, std::uint16_t port) {
  UniqueFd fd = bind_tcp(address, port);
  start_listening(fd.get());
  return fd;
}

UniqueFd fill_accept_queue(int listener) {
  // A backlog of 0 leaves room for one established connection; with it queued, the kernel drops
  // the SYN of every further attempt.
  if (::listen(listener, 0) != 0) fail("listen");
  sockaddr_in own{};
  socklen_t length = sizeof own;
  if (::getsockname(listener, reinterpret_cast<sockaddr*>(&own), &length) != 0) fail("getsockname");
  // A blocking socket: connect returns success only after the handshake, so by then the one queue
  // entry is taken.
  UniqueFd filler(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!filler.valid()) fail("socket");
  if (::connect(filler.get(), reinterpret_cast<const sockaddr*>(&own), sizeof own) != 0) fail("connect");
  return filler;
}

UniqueFd bound_udp_socket(const std::string& address) {
  UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) fail("socket");
  // Port 0 lets the kernel pick a free port; local_port tells which.
  const sockaddr_in socket_address = make_address(address, 0);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&socket_address), sizeof socket_address) !=
      0) {
    fail("bind udp " + address);
  }
  return fd;
}

std::uint16_t local_port(int fd) {
  sockaddr_in socket_address{};
  socklen_t length = sizeof socket_address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&socket_address), &length) != 0) {
    fail("getsockname");
  }
  return ntohs(socket_address.sin_port);
}

UniqueFd accept_nonblocking(int listener, sockaddr_in& peer) {
  socklen_t length = sizeof peer;
  return UniqueFd(::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length,
                            SOCK_NONBLOCK | SOCK_CLOEXEC));
}

std::string format_endpoint(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

}  // namespace sim
