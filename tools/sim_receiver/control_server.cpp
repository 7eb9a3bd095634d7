/*
 * Runs a small HTTP responder on its own thread: it accepts a client, reads a request, records it
 * and sends the same fixed reply whatever was asked. Clients are served one at a time, so a slow
 * one delays the next, up to the time-outs. The stop signal is shared with the caller and ends
 * both the wait for clients and the work on a current one.
 */
#include "control_server.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "client_connection.h"
#include "event_log.h"
#include "request_reader.h"
#include "socket_util.h"
#include "stop_signal.h"
#include "wait_for_fd.h"

namespace sim {
namespace {

constexpr std::size_t kMaxControlRequestBytes = 64 * 1024;
constexpr std::chrono::milliseconds kReadTimeout{2000};
constexpr std::chrono::milliseconds kReplyTimeout{2000};
constexpr std::string_view kReply = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nok\n";

}  // namespace

ControlServer::ControlServer(UniqueFd listener, const std::string& request_log_path,
                             EventLog& log, StopSignal& stop)
    : listener_(std::move(listener)), log_(log), stop_(stop) {
  if (request_log_path.empty()) return;
  // Opened for appending, so requests recorded by earlier runs are kept.
  request_log_ = std::fopen(request_log_path.c_str(), "ab");
  if (request_log_ == nullptr) {
    throw std::runtime_error("cannot open " + request_log_path + ": " + std::strerror(errno));
  }
}

ControlServer::~ControlServer() {
  // The loop waits for clients without a time limit, so joining without this request could hang.
  // The log is closed only after the join because the thread writes to it.
  stop_.request();
  if (thread_.joinable()) thread_.join();
  if (request_log_ != nullptr) std::fclose(request_log_);
}

// Call at most once: assigning to a std::thread that is still joinable ends the program.
void ControlServer::start() { thread_ = std::thread([this] { serve_loop(); }); }

void ControlServer::serve_loop() {
  while (!stop_.requested()) {
    const Wake wake = wait_for_fd(listener_.get(), POLLIN, stop_, std::nullopt);
    if (wake == Wake::kFailed) {
      log_.write(std::string("control: poll: ") + std::strerror(errno));
      return;
    }
    if (wake != Wake::kReady) continue;
    sockaddr_in peer{};
    UniqueFd client = accept_nonblocking(listener_.get(), peer);
    if (client.valid()) handle(std::move(client), peer);
  }
}

void ControlServer::record(const std::string& bytes) {
  if (request_log_ == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), request_log_);
  std::fflush(request_log_);
}

void ControlServer::handle(UniqueFd client, const sockaddr_in& peer) {
  // Taken before the move, which leaves `client` empty; `connection` now owns the descriptor.
  const int fd = client.get();
  ClientConnection connection(std::move(client), stop_);
  const ReceivedRequest request = read_request(fd, kMaxControlRequestBytes, kReadTimeout, stop_);
  // Only a stop skips the record and the reply. However else the reading ended, the bytes received
  // are logged and answered.
  if (request.end == RequestEnd::kStopped) return;
  // Recorded before the reply, so a client holding the reply finds it logged.
  record(request.bytes);
  log_.write("control from " + format_endpoint(peer) + " (" + describe(request.end) + "): \"" +
             printable(request.bytes) + "\"");
  // Set after the request is read, so a slow request does not use up the time for the reply.
  connection.set_deadline(SteadyClock::now() + kReplyTimeout);
  const auto reply = std::span(reinterpret_cast<const std::uint8_t*>(kReply.data()), kReply.size());
  if (const Outcome sent = connection.send_all(reply); sent != Outcome::kOk) {
    log_.write(std::string("control: reply not sent: ") + describe(sent));
    return;
  }
  connection.close_gracefully();
}

}  // namespace sim
