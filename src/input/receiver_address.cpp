#include "input/receiver_address.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/fatal_error.h"

in_addr lookup_receiver_address(const char* host_name) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host_name, nullptr, &hints, &found) != 0 || found == nullptr) {
    fatal_error("unable to lookup hostname");
  }
  in_addr address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  if (address.s_addr == INADDR_ANY) fatal_error("unable to lookup hostname");
  return address;
}

int connect_to_receiver(in_addr address, int port) {
  int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock < 0) fatal_error("error to connect to socket");
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_addr = address;
  peer.sin_port = htons(static_cast<uint16_t>(port));
  int result;
  do {
    result = connect(sock, reinterpret_cast<sockaddr*>(&peer), sizeof peer);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    close(sock);
    fatal_error("error to connect to socket");
  }
  return sock;
}

void send_request(int socket, const char* request, size_t length) {
  while (length > 0) {
    ssize_t sent = send(socket, request, length, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;
    request += sent;
    length -= static_cast<size_t>(sent);
  }
}
