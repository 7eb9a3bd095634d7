/*
 * Checks the request line piece by piece and yields either the wanted PID and port or a text that
 * says what was wrong. The line is narrowed from both ends, first by the method and then by the
 * version, until only the path is left. Numbers are accepted strictly, without signs, spaces or
 * prefixes such as 0x.
 */
#include "stream_request.h"

#include <charconv>

#include "transport_stream.h"

namespace sim {
namespace {

constexpr std::string_view kMethodAndSlash = "GET /";
constexpr std::string_view kVersionPrefix = " HTTP/1.";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kMaxPidDigits = 4;
constexpr std::size_t kMaxPortDigits = 5;
constexpr unsigned kMaxPort = 65535;

bool all_of_digits(std::string_view text, int base) {
  for (const char c : text) {
    const bool decimal = c >= '0' && c <= '9';
    const bool hex = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!decimal && !(base == 16 && hex)) return false;
  }
  return true;
}

// The digit limit counts leading zeros, so a PID of 00100 is refused. It also keeps the value far
// from overflow, but not within the caller's range: four hex digits reach ffff and five decimal
// ones 99999, hence the checks in parse_stream_request.
std::optional<unsigned> parse_unsigned(std::string_view text, int base, std::size_t max_digits) {
  if (text.empty() || text.size() > max_digits || !all_of_digits(text, base)) return std::nullopt;
  unsigned value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::variant<StreamRequest, std::string> parse_stream_request(std::string_view request) {
  const auto line_end = request.find(kLineEnd);
  if (line_end == std::string_view::npos) return std::string("no request line");
  std::string_view line = request.substr(0, line_end);
  if (!line.starts_with(kMethodAndSlash)) return std::string("not a GET of a path");
  line.remove_prefix(kMethodAndSlash.size());

  const auto version_at = line.find(kVersionPrefix);
  if (version_at == std::string_view::npos) return std::string("no HTTP/1.x version");
  // Must be exactly one character, so trailing blanks or further digits are refused.
  const std::string_view version_digit = line.substr(version_at + kVersionPrefix.size());
  if (version_digit != "0" && version_digit != "1") return std::string("unsupported HTTP version");
  const std::string_view path = line.substr(0, version_at);

  const auto comma = path.find(',');
  // Without a comma the count is npos and the whole path is the PID. "100,5004" gives PID 256 and
  // port 5004.
  const auto pid = parse_unsigned(path.substr(0, comma), 16, kMaxPidDigits);
  if (!pid || *pid > kMaxPid) return std::string("bad PID");
  StreamRequest parsed;
  parsed.pid = static_cast<std::uint16_t>(*pid);
  // A comma demands a port: "100," is an error, not a request for TCP.
  if (comma != std::string_view::npos) {
    const auto port = parse_unsigned(path.substr(comma + 1), 10, kMaxPortDigits);
    if (!port || *port == 0 || *port > kMaxPort) return std::string("bad UDP port");
    parsed.udp_port = static_cast<std::uint16_t>(*port);
  }
  return parsed;
}

}  // namespace sim
