#pragma once
// The channel of one PID: its buffer, connection and reception, access-unit list, stream id and
// reception statistics. The multiplexer and the separate-stream writers ("-pes", "-raw") read the
// list through cursors of their own.
#include <netinet/in.h>
#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "index/stream_coding.h"
#include "index/xlist.h"
#include "input/cbuffer.h"

class stream_reception;


inline constexpr int32_t kAudioBufferSize = 200000;
inline constexpr int32_t kVideoBufferSize = 4000000;
inline constexpr int kStatusCapacity = 100;
inline constexpr int kMinStatusCapacity = 50;

// Number of channels that exist; a new channel takes it as its number.
extern int live_channels;

inline constexpr int32_t kNoChannelPid = -1;  // a buffer fed by a test or a fuzzer has none

class CStream {
 public:
  CStream(stream_kind kind, const char* host_name, int pid, int stream_port, int udp_port, bool log, bool debug,
          bool realtime);
  // A channel over a buffer that the caller feeds itself (tests, fuzzing): no connection, and
  // the receiving loop does not serve it. Takes ownership of the buffer once it returns, after the first unit is indexed;
  // when it throws, the buffer (stopped) stays the caller's.
  CStream(stream_kind kind, CBuffer* fed_buffer);
  ~CStream();
  CStream(const CStream&) = delete;
  CStream& operator=(const CStream&) = delete;

  // What the stream carries, decided once its first unit was indexed.
  stream_coding coding() const { return coding_; }
  double first_pts();
  // The status text ("rt:0750", with "-debug" the long form) over the interval since the last
  // call or begin_status_interval: kbit/s received, the largest read, ...; the counters restart.
  // drift: the output loop's figure for the stream ("dd").
  void status(char* text, int capacity, double drift);
  // Starts the next status interval now, forgetting what was received before: once the channels
  // are open, so that the bytes the receiver sends at once on connecting (its buffer) and the
  // time spent opening the other channels do not make the first rates. since: where the interval
  // is taken to begin (a test's long interval).
  void begin_status_interval(std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now());

  // Reception statistics, kept by the receiving loop, read and reset by the status line.
  struct statistics {
    std::atomic<int32_t> lost{0};  // "pl": minus the datagrams lost
    std::atomic<int64_t> datagrams_lost{0};  // sequence numbers that never came, over the whole run
    std::atomic<int64_t> bytes_in{0};  // ten seconds off a terminal at loopback speed pass 2^31
    std::atomic<int32_t> max_read{0};
  };

 
  int number() const { return number_; }
  // What the channel was opened as.
  stream_kind kind() const { return kind_; }
  int32_t pid() const { return pid_; }
  // The stream id as it arrives; the output loops may write the stream as another.
  uint8_t stream_id() const { return stream_id_; }
  CBuffer& buffer() const { return *buffer_; }
  xlist& list() const { return *list_; }
  // False while the first unit is awaited, as the receiving loop already serves the channel.
  bool has_list() const { return list_ != nullptr; }
  statistics& stats() { return stats_; }
  const statistics& stats() const { return stats_; }

  // For the receiving loop: the reception (nullptr for a fed buffer), the sockets it reads (0:
  // no datagram socket), whether to log the input and to ask for real-time scheduling.
  stream_reception* reception() const { return reception_.get(); }
  int stream_socket() const { return sock_; }
  int datagram_socket() const { return udp_sock_; }
  const in_addr& receiver_address() const { return receiver_; }
  bool logs_input() const { return log_; }
  bool wants_realtime() const { return realtime_; }

 private:
  // Indexes the first unit: the stream id and the coding are known from then on.
  void take_first_unit();
  // Leaves the receiving loop, then frees the list, the sockets and the buffer.
  void tear_down();

  int32_t number_;
  stream_kind kind_;
  int32_t pid_ = kNoChannelPid;  // the receiver's PID, for the messages about the stream
  std::unique_ptr<CBuffer> buffer_;
  std::unique_ptr<xlist> list_;
  std::unique_ptr<stream_reception> reception_;  // nullptr for a fed buffer
  uint8_t stream_id_ = 0;
  stream_coding coding_ = stream_coding::mpeg_video;
  int sock_ = -1;
  int udp_sock_ = 0;
  in_addr receiver_{};
  bool log_;
  bool realtime_;
  bool debug_;
  statistics stats_;
  int32_t padding_ = 0;
  std::chrono::steady_clock::time_point status_interval_start_{};
};
