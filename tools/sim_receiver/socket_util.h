#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "unique_fd.h"

#include "steady_clock.h"

namespace sim {

// Throws std::runtime_error on a bad address or a failing bind/listen.
in_addr parse_ipv4(const std::string& address);
UniqueFd listen_tcp(const std::string& address, std::uint16_t port);
UniqueFd bound_udp_socket(const std::string& address);
std::uint16_t local_port(int fd);

bool set_nonblocking(int fd);
std::string format_endpoint(const sockaddr_in& address);

// poll() timeout in ms until `until` (rounded up, so a wake-up is never
// early); -1 to wait without limit.
int poll_timeout_ms(std::optional<SteadyClock::time_point> until);

}  // namespace sim
