/*
 * Reads a live channel through its buffer, unit list and status text, and asks the system for a
 * loopback UDP port. Waiting for data pumps the receiving loop from the calling thread, while the
 * status text is turned back into numbers only if it matches the format to its last character.
 */
#include "channel_helpers.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include "input/receive_loop.h"

namespace rx {

Bytes buffer_bytes(CStream& stream, stream_pos from, int32_t n) {
  Bytes bytes(static_cast<std::size_t>(n));
  stream.buffer().CopyBuffer(from, bytes.data(), n);
  return bytes;
}

int32_t wait_for_fill(CStream& stream, int64_t n, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int32_t fill = stream.buffer().GetFillLevel();
  while (fill < n && std::chrono::steady_clock::now() < end) {
    // Pumping in steps of 2 ms brings control back to check the fill level and the limit.
    receiving_loop().pump(wait_clock::now() + std::chrono::milliseconds(2));
    fill = stream.buffer().GetFillLevel();
  }
  return fill;
}

stream_pos first_held_position(CStream& stream) {
  return stream.kind() == stream_kind::video ? stream.list().getelem().pos : 0;
}

int free_udp_port() {
  int sock = socket(AF_INET, SOCK_DGRAM, 0);
  if (sock < 0) return 0;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof local;
  // Stays 0 if bind or getsockname fails, so callers can tell that no port was found.
  int port = 0;
  if (bind(sock, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
      getsockname(sock, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
    port = ntohs(local.sin_port);
  }
  close(sock);
  return port;
}

std::optional<status_fields> parse_status(const std::string& text) {
  status_fields f{};
  int consumed = 0;
  // %n is not counted in sscanf's result, hence 6 for seven arguments; consumed then rejects
  // trailing text.
  if (std::sscanf(text.c_str(), "rt:%d bf:%d dd:%lf pd:%d rb:%d pl:%d%n", &f.rate, &f.max_read, &f.drift,
                  &f.padding, &f.buffer_kib, &f.lost, &consumed) != 6 ||
      static_cast<std::size_t>(consumed) != text.size()) {
    return std::nullopt;
  }
  return f;
}

std::string status_line(CStream& stream, int capacity, double drift) {
  char text[kStatusCapacity + 1] = {};
  stream.status(text, capacity, drift);
  return text;
}

}  // namespace rx
