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

#include "index/xlist.h"
#include "input/cbuffer.h"

class stream_reception;

enum stream_kind : int32_t { kind_detect = 0, kind_video = 1, kind_audio = 2 };

inline constexpr int32_t kAudioBufferSize = 200000;
inline constexpr int32_t kVideoBufferSize = 4000000;
inline constexpr int kStatusCapacity = 100;
inline constexpr int kMinStatusCapacity = 50;

// Number of channels that exist; a new channel takes it as its number.
extern int live_channels;

inline constexpr int32_t kNoChannelPid = -1;  // a buffer fed by a test or a fuzzer has none

class CStream {
 public:
  CStream(int32_t kind, const char* host_name, int pid, int stream_port, int udp_port, bool log, bool debug,
          bool realtime);
  // A channel over a buffer that the caller feeds itself (tests, fuzzing): no connection, and
  // the receiving loop does not serve it. Takes ownership of the buffer once it returns, after the first unit is indexed;
  // when it throws, the buffer (stopped) stays the caller's.
  CStream(int32_t kind, CBuffer* fed_buffer);
  ~CStream();
  CStream(const CStream&) = delete;
  CStream& operator=(const CStream&) = delete;

  int get_sid() const { return sid; }
  void set_sid(int new_sid) { sid = static_cast<uint8_t>(new_sid); }
  double first_pts();
  // The status text ("rt:0750", with "-debug" the long form) over the interval since the last
  // call or begin_status_interval: kbit/s received, the largest read, ...; the counters restart.
  void status(char* text, int capacity);
  // Starts the next status interval now, forgetting what was received before: once the channels
  // are open, so that the bytes the receiver sends at once on connecting (its buffer) and the
  // time spent opening the other channels do not make the first rates.
  void begin_status_interval();

  // Reception statistics, kept by the receiving loop, read and reset by the status line.
  struct statistics {
    std::atomic<int32_t> lost{0};  // "pl": minus the datagrams lost
    std::atomic<int64_t> datagrams_lost{0};  // sequence numbers that never came, over the whole run
    std::atomic<int64_t> bytes_in{0};  // ten seconds off a terminal at loopback speed pass 2^31
    std::atomic<int32_t> max_read{0};
  };

 private:
  // Leaves the receiving loop, then frees the list, the sockets and the buffer.
  void tear_down();

 public:
  int32_t number;
  int32_t kind;
  int32_t pid = kNoChannelPid;  // the receiver's PID, for the messages about the stream
  CBuffer* buffer = nullptr;
  xlist* list = nullptr;
  std::unique_ptr<stream_reception> reception;  // nullptr for a fed buffer
  uint8_t sid = 0;
  uint8_t received_sid = 0;  // the stream id as it arrives (sid may be renumbered)
  int sock = -1;
  int udp_sock = 0;
  in_addr receiver{};
  bool log;
  bool realtime;
  bool debug;
  double drift = 0;  // the status line's "dd": set by the multiplexer
  statistics stats;
  int32_t padding = 0;
  std::chrono::steady_clock::time_point status_interval_start{};
};
