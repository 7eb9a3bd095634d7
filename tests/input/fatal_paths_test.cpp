// A channel that cannot reach its receiver ends the process with status 1: a line of context that
// names the stream (or the host) and the system's reason, then the message.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "channel_helpers.h"
#include "input/cstream.h"

namespace rx {
namespace {

// A port of 127.0.0.1 that is bound but not listening, so a connection is refused; it stays
// taken while the object lives.
class RefusingPort {
 public:
  RefusingPort() : sock_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    if (sock_ >= 0 && bind(sock_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
        getsockname(sock_, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
      port_ = ntohs(local.sin_port);
    }
  }
  ~RefusingPort() {
    if (sock_ >= 0) close(sock_);
  }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  int port() const { return port_; }

 private:
  int sock_;
  int port_ = 0;
};

struct fatal_case {
  const char* name;
  const char* host;  // nullptr: 127.0.0.1 at a refusing port
  stream_kind kind;
  bool udp;          // datagram delivery: the UDP socket is bound before the look-up
  const char* context;  // regular expression of the line before the message
  const char* message;
};
void PrintTo(const fatal_case& c, std::ostream* out) { *out << c.name; }

const fatal_case kFatalCases[] = {
    {"refused_tcp", nullptr, stream_kind::audio, false,
     "stream 0 \\(audio, PID 0x200, 127\\.0\\.0\\.1:[0-9]+, TCP\\): connect: Connection refused",
     "error to connect to socket"},
    {"refused_video", nullptr, stream_kind::video, false,
     "stream 0 \\(video, PID 0x200, 127\\.0\\.0\\.1:[0-9]+, TCP\\): connect: Connection refused",
     "error to connect to socket"},
    {"refused_udp", nullptr, stream_kind::audio, true,
     "stream 0 \\(audio, PID 0x200, 127\\.0\\.0\\.1:[0-9]+, UDP port [0-9]+\\): connect: Connection refused",
     "error to connect to socket"},
    {"unknown_host", "nonexistent.invalid", stream_kind::audio, false, "receiver host 'nonexistent\\.invalid': lookup: [^\n]+",
     "unable to lookup hostname"},
    {"any_address", "0.0.0.0", stream_kind::audio, false, "receiver host '0\\.0\\.0\\.0': lookup: the address is 0\\.0\\.0\\.0",
     "unable to lookup hostname"},
};

class FatalPath : public ::testing::TestWithParam<fatal_case> {};

TEST_P(FatalPath, EndsWithStatusOneAndItsMessage) {
  const fatal_case& c = GetParam();
  RefusingPort refusing;
  ASSERT_GT(refusing.port(), 0);
  const int udp_port = c.udp ? free_udp_port() : 0;
  if (c.udp) {
    ASSERT_GT(udp_port, 1023);
  }
  const std::string expected = "^" + std::string(c.context) + "\n" + c.message + "\n$";
  EXPECT_EXIT(
      {
        CStream stream(c.kind, c.host != nullptr ? c.host : "127.0.0.1", 0x200, refusing.port(), udp_port, false,
                       false, false);
      },
      ::testing::ExitedWithCode(1), expected.c_str());
}

INSTANTIATE_TEST_SUITE_P(Connections, FatalPath, ::testing::ValuesIn(kFatalCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rx
