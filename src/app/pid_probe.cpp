/*
 * A thread of its own alternates between a timed wait and a look at the receiver, until a look
 * succeeds or the destructor ends it. The mutex guards only the ending flag; the result is atomic,
 * so it can be read without the lock.
 */
#include "app/pid_probe.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>

#include "base/status_line.h"
#include "input/receiver_address.h"
#include "input/stream_connection.h"

namespace {
constexpr int kTcpDelivery = 0;          // the look asks for the stream over its own connection
constexpr size_t kRequestCapacity = 64;  // as the stream connection's request line
constexpr const char* kProbeWho = "PID look";
}  // namespace

pid_probe::pid_probe(std::string host_name, int stream_port, int pid)
    : host_name_(std::move(host_name)), stream_port_(stream_port), pid_(pid), thread_([this] { run(); }) {}

pid_probe::~pid_probe() {
  {
    // Setting the flag under the mutex keeps the thread from missing the wake-up between testing
    // the flag and going to sleep.
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void pid_probe::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // True means the flag is set; a plain time-out gives false and leads to the next look.
    if (wake_.wait_for(lock, kProbeInterval, [this] { return ending_; })) return;
    // Holding the lock through a look would block the destructor before it could even set the
    // flag.
    lock.unlock();
    const bool seen = look_once();
    lock.lock();
    if (seen) {
      delivers_.store(true);
      return;
    }
  }
}

bool pid_probe::look_once() const {
  in_addr address{};
  int sock = -1;
  // What a failed look sets as context is this thread's own and never shown.
  const bool connected = find_receiver_address(host_name_.c_str(), address) &&
                         open_receiver_connection(address, stream_port_, kProbeWho, true, sock) ==
                             connect_result::connected;
  clear_fatal_context();
  if (!connected) return false;
  std::array<char, kRequestCapacity> request{};
  const int length = format_stream_request(request.data(), static_cast<int>(request.size()), pid_, kTcpDelivery);
  send_request(sock, request.data(), static_cast<size_t>(length));
  pollfd entry{sock, POLLIN, 0};
  bool seen = false;
  if (poll(&entry, 1, static_cast<int>(kProbeListen.count())) > 0 && (entry.revents & POLLIN) != 0) {
    char byte = 0;
    // A connection closed by the other end also polls as readable, but recv then returns 0, so
    // only a byte really read counts.
    seen = recv(sock, &byte, sizeof byte, 0) == static_cast<ssize_t>(sizeof byte);
  }
  close(sock);
  return seen;
}
