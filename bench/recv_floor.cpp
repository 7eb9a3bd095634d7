// The floor of the benchmark: what receiving the streams and writing them as 2048-byte packs costs
// with nothing else. One thread, one non-blocking connection per PID received in batches of all
// that is queued (up to 1 MiB), every received byte copied once into a pack, packs written 256 KiB
// at a time to standard output, a pipe widened to four such buffers (else two) as quorix does.
// Ends at SIGINT or SIGTERM (its own handler: a background shell starts it with SIGINT ignored) or
// when a stream ends. With --writer-thread the full buffers go through a queue of four to a second
// thread that writes them, as quorix's loop hands its buffers to its writer: what that hand-over
// costs alone.
//   recv_floor [--writer-thread] HOST_IPV4 PORT PID...
#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {
constexpr size_t kPackSize = 2048;
constexpr size_t kPackHeaderSize = 14;  // pack header, then the payload bytes
constexpr size_t kOutputBuffer = 256 * 1024;
constexpr size_t kReceiveBatch = 1024 * 1024;

volatile sig_atomic_t stop_requested = 0;

void request_stop(int) { stop_requested = 1; }

void handle_stop_signals() {
  struct sigaction action {};
  action.sa_handler = request_stop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// As quorix widens its standard output: four buffers, else two.
void widen_pipe(int fd) {
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode)) return;
  if (fcntl(fd, F_SETPIPE_SZ, static_cast<int>(4 * kOutputBuffer)) < 0) {
    (void)fcntl(fd, F_SETPIPE_SZ, static_cast<int>(2 * kOutputBuffer));
  }
}

int connect_pid(const char* host, int port, const char* pid) {
  int sock = socket(AF_INET, SOCK_STREAM, 0);
  if (sock < 0) {
    std::perror("recv_floor: socket");
    std::exit(1);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, host, &address.sin_addr);
  if (connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::perror("recv_floor: connect");
    std::exit(1);
  }
  char request[64];
  const int length = std::snprintf(request, sizeof request, "GET /%s HTTP/1.0\r\n\r\n", pid);
  if (send(sock, request, static_cast<size_t>(length), 0) != length) std::exit(1);
  const int flags = fcntl(sock, F_GETFL);
  if (flags < 0 || fcntl(sock, F_SETFL, flags | O_NONBLOCK) != 0) {
    std::perror("recv_floor: fcntl");
    std::exit(1);
  }
  return sock;
}

void write_all(const std::vector<uint8_t>& bytes, size_t used) {
  size_t done = 0;
  while (done < used) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, used - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::exit(0);
    done += static_cast<size_t>(n);
  }
}

// Full buffers on their way to the writing thread, and the empty ones on their way back.
class buffer_queue {
 public:
  static constexpr size_t kQueued = 4;

  // Takes a full buffer and returns an empty one; waits while kQueued wait to be written.
  std::vector<uint8_t> exchange(std::vector<uint8_t> full) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [this] { return full_.size() < kQueued; });
    full_.push_back(std::move(full));
    work_.notify_one();
    if (empty_.empty()) return std::vector<uint8_t>(kOutputBuffer);
    std::vector<uint8_t> empty = std::move(empty_.back());
    empty_.pop_back();
    return empty;
  }
  void finish() {
    std::lock_guard lock(mutex_);
    finished_ = true;
    work_.notify_one();
  }
  // The writing thread's loop, until finish and the queue is empty.
  void write_queued() {
    std::unique_lock lock(mutex_);
    for (;;) {
      work_.wait(lock, [this] { return finished_ || !full_.empty(); });
      if (full_.empty()) return;
      std::vector<uint8_t> bytes = std::move(full_.front());
      full_.pop_front();
      room_.notify_one();
      lock.unlock();
      write_all(bytes, bytes.size());
      lock.lock();
      empty_.push_back(std::move(bytes));
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable room_;
  std::deque<std::vector<uint8_t>> full_;
  std::vector<std::vector<uint8_t>> empty_;
  bool finished_ = false;
};

struct pack_writer {
  buffer_queue* queue = nullptr;  // the writing thread's, or nullptr: this thread writes
  std::vector<uint8_t> out = std::vector<uint8_t>(kOutputBuffer);
  size_t used = 0;
  size_t cursor = kPackHeaderSize;  // within the pack under construction

  void add(const uint8_t* p, size_t n) {
    while (n > 0) {
      uint8_t* pack = out.data() + used;
      const size_t room = kPackSize - cursor;
      const size_t take = n < room ? n : room;
      std::memcpy(pack + cursor, p, take);
      cursor += take;
      p += take;
      n -= take;
      if (cursor == kPackSize) finish_pack();
    }
  }

  void finish_pack() {
    std::memset(out.data() + used, 0, kPackHeaderSize);
    out[used + 2] = 1;
    out[used + 3] = 0xBA;
    used += kPackSize;
    cursor = kPackHeaderSize;
    if (used == out.size()) flush();
  }

  void flush() {
    if (queue == nullptr) {
      write_all(out, used);
    } else {
      out.resize(used);
      out = queue->exchange(std::move(out));
      out.resize(kOutputBuffer);
    }
    used = 0;
  }
};
}  // namespace

// Receives everything the socket holds, up to one batch; false once the stream ended or failed.
bool receive_batch(int sock, std::vector<uint8_t>& batch, pack_writer& writer) {
  size_t used = 0;
  while (used < batch.size()) {
    const ssize_t n = recv(sock, batch.data() + used, batch.size() - used, 0);
    if (n > 0) {
      used += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
    writer.add(batch.data(), used);
    return false;
  }
  writer.add(batch.data(), used);
  return true;
}

int main(int argc, char** argv) {
  const bool writer_thread = argc > 1 && std::strcmp(argv[1], "--writer-thread") == 0;
  if (writer_thread) {
    --argc;
    ++argv;
  }
  if (argc < 4) {
    std::fprintf(stderr, "usage: recv_floor [--writer-thread] HOST_IPV4 PORT PID...\n");
    return 2;
  }
  handle_stop_signals();
  widen_pipe(STDOUT_FILENO);
  std::vector<pollfd> sockets;
  for (int i = 3; i < argc; ++i) sockets.push_back(pollfd{connect_pid(argv[1], std::atoi(argv[2]), argv[i]), POLLIN, 0});
  std::vector<uint8_t> batch(kReceiveBatch);
  pack_writer writer;
  buffer_queue queue;
  std::thread writing;
  if (writer_thread) {
    // The stop signals stay with this thread, whose poll they end.
    sigset_t stops, previous;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, &previous);
    writing = std::thread([&queue] { queue.write_queued(); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    writer.queue = &queue;
  }
  while (stop_requested == 0) {
    if (poll(sockets.data(), sockets.size(), -1) < 0) continue;  // EINTR: look at the flag
    for (pollfd& entry : sockets) {
      if ((entry.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      if (!receive_batch(entry.fd, batch, writer)) stop_requested = 1;
    }
  }
  writer.flush();
  if (writing.joinable()) {
    queue.finish();
    writing.join();
  }
  return 0;
}
