#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// An fd owner is no logic under test: the tool's own one (include path ${CMAKE_SOURCE_DIR}/tools).
#include "sim_receiver/unique_fd.h"

namespace simtest {

using sim::UniqueFd;
using Bytes = std::vector<std::uint8_t>;

// Only a hang should ever hit these limits; no test depends on speed.
inline constexpr std::chrono::seconds kReadLimit{30};

UniqueFd connect_tcp(std::uint16_t port, const char* host = "127.0.0.1");
void send_text(int fd, std::string_view bytes);

struct Received {
  Bytes bytes;
  bool closed = false;  // EOF or reset seen (false: the limit was hit)
};
Received read_until_closed(int fd, std::chrono::seconds limit = kReadLimit);
// Reads exactly n bytes, or fewer if the connection ends first.
Bytes read_exactly(int fd, std::size_t n, std::chrono::seconds limit = kReadLimit);
// True when nothing arrives and the connection stays open for `window`.
bool stays_quiet_and_open(int fd, std::chrono::milliseconds window);

// Connects, sends `request`, reads until the simulator closes.
Received fetch(std::uint16_t port, std::string_view request, const char* host = "127.0.0.1");
std::string stream_request(std::uint16_t pid);
std::string udp_stream_request(std::uint16_t pid, std::uint16_t udp_port);

struct Datagram {
  Bytes bytes;
  sockaddr_in from{};
};

struct UdpReception {
  std::vector<Datagram> datagrams;  // in arrival order
  std::size_t tcp_bytes = 0;        // must stay 0: the connection is silent
  bool tcp_closed = false;
};

// A UDP socket on the local address of TCP connection `tcp_fd`, with a big
// receive buffer; where the simulator is told to send datagrams.
struct UdpListener {
  UniqueFd fd;
  std::uint16_t port = 0;
};
UdpListener udp_listener_for(int tcp_fd);
void drain_datagrams(int udp_fd, std::vector<Datagram>& into);
bool wait_readable(int fd, std::chrono::milliseconds limit);

// Asks for `pid` as datagrams to a UDP socket on this connection's own
// local address, collects them until the simulator closes the connection.
UdpReception receive_udp_stream(std::uint16_t stream_port, std::uint16_t pid,
                                const char* host = "127.0.0.1");

std::string address_text(const sockaddr_in& address);

}  // namespace simtest
