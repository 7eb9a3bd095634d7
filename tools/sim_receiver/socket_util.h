#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>

#include "unique_fd.h"

namespace sim {

// Throws std::runtime_error on a bad address or a failing bind/listen.
UniqueFd listen_tcp(const std::string& address, std::uint16_t port);
// Bound only: its port is known, and a connection attempt is refused until start_listening.
UniqueFd bind_tcp(const std::string& address, std::uint16_t port);
void start_listening(int socket);

// Makes `listener` a port that never answers: its accept queue shrinks to one entry, filled by the
// returned connection, so the kernel drops every further connection attempt (a client's connect
// hangs as it does at a host that drops them). Nothing is ever accepted.
UniqueFd fill_accept_queue(int listener);
UniqueFd bound_udp_socket(const std::string& address);
std::uint16_t local_port(int fd);

// The next connection on `listener`, non-blocking like every socket here;
// invalid when there is none (errno says why).
UniqueFd accept_nonblocking(int listener, sockaddr_in& peer);

std::string format_endpoint(const sockaddr_in& address);

}  // namespace sim
