#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace sim {

struct StreamRequest {
  std::uint16_t pid = 0;
  std::optional<std::uint16_t> udp_port;  // set: deliver as datagrams to this port
};

// Parses "GET /<pid hex>[,<udp port>] HTTP/1.x\r\n...\r\n\r\n". Header lines
// after the request line are allowed and ignored. On failure, the reason.
std::variant<StreamRequest, std::string> parse_stream_request(std::string_view request);

}  // namespace sim
