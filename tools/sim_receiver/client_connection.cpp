/*
 * Sends to and waits on one TCP client, and reports as an Outcome why it stopped. send_all writes
 * without blocking and falls back on wait when the socket buffer is full; wait_until and
 * close_gracefully use the same wait. That loop checks the stop signal and the time limits first,
 * then polls and discards whatever the client sends.
 */
#include "client_connection.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include "stop_signal.h"
#include "wait_for_fd.h"

namespace sim {
namespace {

constexpr std::size_t kDrainChunk = 1024;
constexpr short kTroubleEvents = POLLERR | POLLHUP | POLLNVAL;

}  // namespace

ClientConnection::ClientConnection(UniqueFd fd, const StopSignal& stop)
    : fd_(std::move(fd)), stop_(stop) {}

std::optional<SteadyClock::time_point> ClientConnection::earliest_wake(
    std::optional<SteadyClock::time_point> until) const {
  // An empty result means no time limit at all, when neither limit is set.
  if (!until) return deadline_;
  if (!deadline_) return until;
  return std::min(*until, *deadline_);
}

bool ClientConnection::drain_input() {
  std::array<char, kDrainChunk> scratch{};
  const ssize_t got = ::recv(fd_.get(), scratch.data(), scratch.size(), MSG_DONTWAIT);
  if (got > 0) return true;
  // No data yet, or an interrupted call, says nothing about the client. A result of 0 is its
  // orderly close, and other errors count as closed too.
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
  return false;
}

Outcome ClientConnection::wait(bool for_writable, std::optional<SteadyClock::time_point> until) {
  for (;;) {
    if (stop_.requested()) return Outcome::kStopped;
    const auto now = SteadyClock::now();
    // Tested before `until`, so the deadline wins when both have passed.
    if (deadline_ && now >= *deadline_) return Outcome::kDeadline;
    if (until && now >= *until) return Outcome::kOk;
    const short events = static_cast<short>(POLLIN | (for_writable ? POLLOUT : 0));
    short revents = 0;
    const Wake wake = wait_for_fd(fd_.get(), events, stop_, earliest_wake(until), &revents);
    if (wake == Wake::kFailed) return Outcome::kFailed;
    if (wake == Wake::kStopped) return Outcome::kStopped;
    // The wait had the earlier of two limits; the checks at the top of the loop find out which one
    // it was.
    if (wake == Wake::kTimedOut) continue;
    if (for_writable && (revents & (POLLOUT | kTroubleEvents)) != 0) {
      return Outcome::kOk;  // the next send reports any error precisely
    }
    if ((revents & POLLIN) != 0 && !drain_input()) return Outcome::kClientClosed;
    if ((revents & kTroubleEvents) != 0) return Outcome::kClientClosed;
  }
}

Outcome ClientConnection::wait_until(std::optional<SteadyClock::time_point> until) {
  return wait(false, until);
}

Outcome ClientConnection::send_all(std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (stop_.requested()) return Outcome::kStopped;
    if (deadline_ && SteadyClock::now() >= *deadline_) return Outcome::kDeadline;
    // MSG_NOSIGNAL makes a closed connection show up as EPIPE instead of raising SIGPIPE. A send
    // may take only part of the bytes, hence the running count in `done`.
    const ssize_t sent =
        ::send(fd_.get(), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      done += static_cast<std::size_t>(sent);
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (const Outcome waited = wait(true, std::nullopt); waited != Outcome::kOk) return waited;
      continue;
    }
    if (sent < 0 && (errno == EPIPE || errno == ECONNRESET)) return Outcome::kClientClosed;
    return Outcome::kFailed;
  }
  return Outcome::kOk;
}

void ClientConnection::close_gracefully() {
  if (!fd_.valid()) return;
  ::shutdown(fd_.get(), SHUT_WR);
  // Replaces the session's deadline, which may already have passed and would end the wait below at
  // once.
  deadline_ = SteadyClock::now() + kCloseLinger;
  // Returns once the client has closed, or at the deadline or stop.
  wait(false, std::nullopt);
  fd_.reset();
}

void ClientConnection::reset() {
  if (!fd_.valid()) return;
  const linger abortive{1, 0};  // a zero linger time: close sends RST and drops unsent bytes
  ::setsockopt(fd_.get(), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
  fd_.reset();
}

}  // namespace sim
