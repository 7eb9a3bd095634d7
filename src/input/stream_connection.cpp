#include "input/stream_connection.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/fatal_error.h"
#include "base/run_settings.h"
#include "base/status_line.h"
#include "input/receiver_address.h"
#include "input/stream_context.h"

bool uses_udp_delivery(int udp_port) { return udp_port >= kLowestUdpPort; }

int format_stream_request(char* text, int capacity, int pid, int udp_port) {
  if (uses_udp_delivery(udp_port)) {
    return std::snprintf(text, static_cast<size_t>(capacity), "GET /%x,%d HTTP/1.0\r\n\r\n", pid, udp_port);
  }
  return std::snprintf(text, static_cast<size_t>(capacity), "GET /%x HTTP/1.0\r\n\r\n", pid);
}

namespace {
// Datagrams that arrive while the reader is not scheduled wait in the socket: a large receive
// buffer rides out such gaps (the kernel caps it; privileged processes may exceed the cap).
constexpr int kUdpReceiveBuffer = 4 * 1024 * 1024;

int bind_udp_socket(int udp_port, stream_context& context) {
  int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (sock < 0) {
    set_fatal_context("%s: socket: %s", context.label(), std::strerror(errno));
    fatal_error(kConnectFailedMessage);
  }
  int size = kUdpReceiveBuffer;
  // Without the larger buffer datagrams still arrive; only a longer pause of the loop loses some.
  if (setsockopt(sock, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0 &&
      setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) != 0) {
    print_line("WARNING: %s: cannot enlarge the datagram receive buffer: %s", context.label(), std::strerror(errno));
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = htons(static_cast<uint16_t>(udp_port));
  // As with the request write, a failed bind shows as a stream that never delivers; its reason
  // goes into the stream's context line.
  if (bind(sock, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) context.note_bind_failure(errno);
  return sock;
}
}  // namespace

int connect_stream(const char* host_name, int stream_port, int pid, int udp_port, int* udp_socket,
                   in_addr* receiver, stream_context& context) {
  *udp_socket = uses_udp_delivery(udp_port) ? bind_udp_socket(udp_port, context) : 0;
  *receiver = lookup_receiver_address(host_name);
  int sock = connect_to_receiver(*receiver, stream_port, context.label());
  char request[64];
  int length = format_stream_request(request, sizeof request, pid, udp_port);
  send_request(sock, request, static_cast<size_t>(length));
  return sock;
}
