#include "app/receiver_share.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "app/run_lock.h"
#include "base/status_line.h"

namespace {
constexpr const char* kReceiverKind = "receiver";
// A second lock file serialises the recorders that end: each in turn lets go of its shared lock
// and then sees whether any other holds the receiver.
constexpr const char* kEndKind = "receiver-end";

// The receiver's lock file (held shared while joined) and its end lock file; -1: none.
int share_fd = -1;
int end_fd = -1;
bool joined = false;
// A fatal end in another thread may leave while the main thread does.
std::mutex share_mutex;

// flock, again after a signal.
bool lock(int fd, int operation) {
  int result;
  do {
    result = flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}
}  // namespace

void join_receiver_share(const char* host_name) {
  std::lock_guard guard(share_mutex);
  std::string reason;
  share_fd = open_lock_file(kReceiverKind, host_name, reason);
  if (share_fd >= 0) end_fd = open_lock_file(kEndKind, host_name, reason);
  if (end_fd >= 0 && lock(share_fd, LOCK_SH)) {
    joined = true;
    return;
  }
  if (reason.empty()) reason = std::strerror(errno);
  print_line("WARNING: %s: a second recorder of %s could start its section daemon under this one", reason.c_str(),
             host_name);
}

leaving_receiver_share::leaving_receiver_share() {
  share_mutex.lock();
  if (!joined) return;
  joined = false;
  if (!lock(end_fd, LOCK_EX)) return;  // cannot happen on an open file; then as on its own
  holds_end_lock_ = true;
  (void)lock(share_fd, LOCK_UN);  // on an open file it cannot fail
  // Held exclusive, the lock keeps a recorder that starts now waiting until the start request
  // went out; another holder means a recorder that still records.
  last_ = flock(share_fd, LOCK_EX | LOCK_NB) == 0;
}

leaving_receiver_share::~leaving_receiver_share() {
  if (holds_end_lock_) {
    (void)lock(share_fd, LOCK_UN);  // on an open file it cannot fail
    (void)lock(end_fd, LOCK_UN);
  }
  share_mutex.unlock();
}
