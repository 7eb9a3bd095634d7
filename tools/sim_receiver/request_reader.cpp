/*
 * Collects one request from a non-blocking socket in a loop that waits until data can be read,
 * receives at most one chunk, appends it and then tests for an end. The ways out of the loop share
 * one lambda that stamps the reason on the request, so the bytes received so far come back with a
 * failure too. The deadline is fixed once at entry, so a peer that trickles bytes cannot extend
 * it.
 */
#include "request_reader.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include "wait_for_fd.h"

namespace sim {
namespace {

constexpr std::size_t kReadChunk = 512;

bool has_terminator(const std::string& bytes, std::size_t searched_before) {
  // The terminator may straddle two reads, so the search backs up by its length less one. With 10
  // bytes searched before, it starts at 7.
  const std::size_t from =
      searched_before >= kRequestTerminator.size() ? searched_before - kRequestTerminator.size() + 1
                                                   : 0;
  return bytes.find(kRequestTerminator, from) != std::string::npos;
}

}  // namespace

ReceivedRequest read_request(int fd, std::size_t max_bytes, std::chrono::milliseconds timeout,
                             const StopSignal& stop) {
  ReceivedRequest request;
  const auto deadline = SteadyClock::now() + timeout;
  std::array<char, kReadChunk> chunk{};
  const auto finish = [&request](RequestEnd end) {
    request.end = end;
    return std::move(request);
  };
  for (;;) {
    const Wake wake = wait_for_fd(fd, POLLIN, stop, deadline);
    if (wake == Wake::kFailed) return finish(RequestEnd::kFailed);
    if (wake == Wake::kStopped) return finish(RequestEnd::kStopped);
    if (wake == Wake::kTimedOut) return finish(RequestEnd::kTimedOut);
    // Here at most max_bytes are held, so room is at least 1 and a recv result of 0 can only mean
    // that the peer closed.
    const std::size_t room = std::min(chunk.size(), max_bytes + 1 - request.bytes.size());
    const ssize_t got = ::recv(fd, chunk.data(), room, 0);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    if (got < 0) return finish(RequestEnd::kFailed);
    if (got == 0) return finish(RequestEnd::kPeerClosed);
    const std::size_t before = request.bytes.size();
    request.bytes.append(chunk.data(), static_cast<std::size_t>(got));
    // Tested before the length, so a request whose terminator ends on byte max_bytes + 1 still
    // counts as complete.
    if (has_terminator(request.bytes, before)) return finish(RequestEnd::kTerminator);
    if (request.bytes.size() > max_bytes) return finish(RequestEnd::kTooLong);
  }
}

const char* describe(RequestEnd end) {
  switch (end) {
    case RequestEnd::kTerminator: return "complete";
    case RequestEnd::kPeerClosed: return "peer closed before the end of the request";
    case RequestEnd::kTimedOut: return "request timed out";
    case RequestEnd::kTooLong: return "request too long";
    case RequestEnd::kStopped: return "shutting down";
    case RequestEnd::kFailed: return "read error";
  }
  return "?";
}

}  // namespace sim
