#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace sim {

class StopSignal;

inline constexpr std::string_view kRequestTerminator = "\r\n\r\n";

enum class RequestEnd { kTerminator, kPeerClosed, kTimedOut, kTooLong, kStopped, kFailed };

struct ReceivedRequest {
  RequestEnd end = RequestEnd::kFailed;
  std::string bytes;  // everything received, terminator included
};

// Reads from a non-blocking socket until the blank line ends the request,
// the peer closes, `timeout` passes, more than `max_bytes` arrive, or stop
// is requested. Never keeps more than max_bytes + 1 bytes.
ReceivedRequest read_request(int fd, std::size_t max_bytes, std::chrono::milliseconds timeout,
                             const StopSignal& stop);

const char* describe(RequestEnd end);

}  // namespace sim
