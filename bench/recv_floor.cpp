// The floor of the benchmark: what receiving the streams and writing them as 2048-byte packs costs
// with nothing else. One thread, one connection per PID, every received byte copied once into a
// pack, packs written 256 KiB at a time to standard output. Runs until killed.
//   recv_floor HOST_IPV4 PORT PID...
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
constexpr size_t kPackSize = 2048;
constexpr size_t kPackHeaderSize = 14;  // pack header, then the payload bytes
constexpr size_t kOutputBuffer = 256 * 1024;
constexpr size_t kReceiveChunk = 64 * 1024;

int connect_pid(const char* host, int port, const char* pid) {
  int sock = socket(AF_INET, SOCK_STREAM, 0);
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
  return sock;
}

struct pack_writer {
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
    size_t done = 0;
    while (done < used) {
      const ssize_t n = write(STDOUT_FILENO, out.data() + done, used - done);
      if (n <= 0) std::exit(0);
      done += static_cast<size_t>(n);
    }
    used = 0;
  }
};
}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: recv_floor HOST_IPV4 PORT PID...\n");
    return 2;
  }
  std::vector<pollfd> sockets;
  for (int i = 3; i < argc; ++i) sockets.push_back(pollfd{connect_pid(argv[1], std::atoi(argv[2]), argv[i]), POLLIN, 0});
  std::vector<uint8_t> chunk(kReceiveChunk);
  pack_writer writer;
  for (;;) {
    if (poll(sockets.data(), sockets.size(), -1) < 0) continue;
    for (pollfd& entry : sockets) {
      if ((entry.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const ssize_t n = recv(entry.fd, chunk.data(), chunk.size(), 0);
      if (n <= 0) {
        writer.flush();
        return 0;
      }
      writer.add(chunk.data(), static_cast<size_t>(n));
    }
  }
}
