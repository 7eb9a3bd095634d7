#pragma once

#include "client_connection.h"
#include "stream_sink.h"

namespace sim {

// Raw PES bytes on the request's own connection; nothing is buffered here.
class TcpStreamSink final : public StreamSink {
 public:
  explicit TcpStreamSink(ClientConnection& connection) : connection_(connection) {}

  Outcome write(std::span<const std::uint8_t> bytes) override {
    return connection_.send_all(bytes);
  }
  Outcome flush() override { return Outcome::kOk; }
  Outcome finish() override { return Outcome::kOk; }

 private:
  ClientConnection& connection_;
};

}  // namespace sim
