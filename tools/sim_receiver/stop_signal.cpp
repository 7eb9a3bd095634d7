#include "stop_signal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace sim {

StopSignal::StopSignal() {
  int fds[2];
  if (::pipe(fds) != 0) {
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  }
  read_end_ = UniqueFd(fds[0]);
  write_end_ = UniqueFd(fds[1]);
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
}

void StopSignal::request() {
  if (requested_.exchange(true)) return;
  const char byte = 's';
  // A full pipe is impossible here: only one byte is ever written.
  [[maybe_unused]] const ssize_t written = ::write(write_end_.get(), &byte, 1);
}

}  // namespace sim
