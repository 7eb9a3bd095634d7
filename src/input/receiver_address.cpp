/*
 * Resolves a host name to an IPv4 address, opens a TCP connection to it within a time limit, and
 * writes a request to the socket. The connect runs non-blocking so that a poll loop can watch both
 * the deadline and the stop flag; the socket's old flags are put back afterwards. The inner steps
 * report 0, an errno value or -1 for a stop, and the outer ones turn a failure into a context line
 * before connection_failed is called.
 */
#include "input/receiver_address.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "base/fatal_error.h"
#include "base/signals.h"
#include "base/status_line.h"
#include "base/stream_loss.h"

namespace {
constexpr int kStopCheckMilliseconds = 100;  // how often a connection wait looks at the stop flag

using steady = std::chrono::steady_clock;

// Cut to whole milliseconds, so 0.6 ms left already counts as over. Never negative, since poll
// would take that as a wait without end.
int milliseconds_left(steady::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for a non-blocking connect to finish: 0 when connected, else the errno of the failure
// (ETIMEDOUT when the time-out passed), or -1 for a stop request.
int wait_connected(int sock, bool stoppable) {
  const steady::time_point deadline = steady::now() + std::chrono::milliseconds(kConnectTimeoutMilliseconds);
  for (;;) {
    if (stoppable && stop_requested.load()) return -1;
    int left = milliseconds_left(deadline);
    if (left == 0) return ETIMEDOUT;
    pollfd entry{sock, POLLOUT, 0};
    // With 3000 ms left this waits 100, with 40 left it waits 40; a slice that runs out only
    // starts the next round.
    int ready = poll(&entry, 1, left < kStopCheckMilliseconds ? left : kStopCheckMilliseconds);
    if (ready < 0 && errno != EINTR) return errno;
    if (ready <= 0) continue;
    // A refused connect wakes the poll too, so only SO_ERROR tells success (0) from failure.
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
    return error;
  }
}

// 0 when connected, else as wait_connected.
int connect_within_time_out(int sock, const sockaddr_in& peer, bool stoppable) {
  const int flags = fcntl(sock, F_GETFL);
  if (flags < 0 || fcntl(sock, F_SETFL, flags | O_NONBLOCK) != 0) return errno;
  int error = 0;
  if (connect(sock, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
    // An interrupted connect goes on in the background, so it is waited for like one in progress.
    error = (errno == EINPROGRESS || errno == EINTR) ? wait_connected(sock, stoppable) : errno;
  }
  // Restored after a failure too, but the connect's own error is kept over one from here.
  if (fcntl(sock, F_SETFL, flags) != 0 && error == 0) error = errno;
  return error;
}
}  // namespace

bool find_receiver_address(const char* host_name, in_addr& address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int error = getaddrinfo(host_name, nullptr, &hints, &found);
  if (error != 0 || found == nullptr) {
    // getaddrinfo returns its own codes, which strerror would misread.
    set_fatal_context("receiver host '%s': lookup: %s", host_name, error != 0 ? gai_strerror(error) : "no address");
    return false;
  }
  address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  if (address.s_addr == INADDR_ANY) {
    set_fatal_context("receiver host '%s': lookup: the address is 0.0.0.0", host_name);
    return false;
  }
  return true;
}

in_addr lookup_receiver_address(const char* host_name) {
  in_addr address{};
  // With "-retry" a name that cannot be looked up yet (the receiver still booting, its name server
  // not up) is a receiver not there: tried again.
  if (!find_receiver_address(host_name, address)) connection_failed(kLookupFailedMessage);
  return address;
}

connect_result open_receiver_connection(in_addr address, int port, const char* who, bool stoppable, int& socket_fd) {
  socket_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket_fd < 0) {
    set_fatal_context("%s: socket: %s", who, std::strerror(errno));
    return connect_result::failed;
  }
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_addr = address;
  peer.sin_port = htons(static_cast<uint16_t>(port));
  const int error = connect_within_time_out(socket_fd, peer, stoppable);
  if (error == 0) return connect_result::connected;
  // The reason is already saved in error, so close may change errno.
  close(socket_fd);
  socket_fd = -1;
  if (error < 0) return connect_result::stopped;
  if (error == ETIMEDOUT) {
    set_fatal_context("%s: connect: %s (no answer in %d s)", who, std::strerror(error), kConnectTimeoutMilliseconds / 1000);
  } else {
    set_fatal_context("%s: connect: %s", who, std::strerror(error));
  }
  return connect_result::failed;
}

int connect_to_receiver(in_addr address, int port, const char* who) {
  int sock = -1;
  // Not stoppable, so the wait cannot return -1 and anything but connected is a failure.
  if (open_receiver_connection(address, port, who, false, sock) != connect_result::connected) {
    connection_failed(kConnectFailedMessage);
  }
  return sock;
}

void send_request(int socket, const char* request, size_t length) {
  while (length > 0) {
    // MSG_NOSIGNAL makes a connection closed by the peer an error return instead of a SIGPIPE.
    // After 60 of 100 bytes the next round sends the remaining 40.
    ssize_t sent = send(socket, request, length, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;
    request += sent;
    length -= static_cast<size_t>(sent);
  }
}
