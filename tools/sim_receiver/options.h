#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "timestamp_faults.h"

namespace sim {

inline constexpr std::uint16_t kDefaultStreamPort = 31338;
inline constexpr std::size_t kDefaultUdpPayload = 1316;  // 7 TS packets' worth
inline constexpr std::size_t kMaxUdpPayload = 65507 - 4;  // IPv4 limit less the sequence number

struct Options {
  std::string ts_path;
  std::string bind_address = "127.0.0.1";
  std::uint16_t stream_port = kDefaultStreamPort;
  std::optional<std::uint16_t> control_port;
  std::string control_log_path;
  bool control_unanswered = false;  // the control port drops every connection attempt
  double control_late_seconds = 0;  // refused (or, unanswered, dropped) that long, then served
  double streams_late_seconds = 0;  // the streaming port refuses connections that long
  std::string ready_file_path;
  std::string log_path;
  double speed = 1.0;
  bool loop = false;
  std::uint64_t pts_shift = 0;  // already reduced mod 2^33
  std::optional<double> close_after_seconds;
  std::optional<std::uint64_t> close_after_bytes;
  std::optional<std::uint64_t> stall_after_bytes;
  bool reset_at_close = false;  // end closed connections with a reset instead of a FIN
  std::optional<double> stall_for_seconds;
  std::optional<double> down_after_seconds;
  double down_for_seconds = 0;
  std::uint64_t down_times = 1;  // up down_after_seconds, down down_for_seconds, this often
  std::uint64_t garbage_bytes = 0;
  std::size_t udp_payload = kDefaultUdpPayload;
  std::uint64_t udp_drop_every = 0;
  std::uint64_t udp_reorder_every = 0;
  std::uint64_t udp_short_every = 0;
  std::uint64_t udp_duplicate_every = 0;
  std::uint64_t udp_stray_every = 0;
  bool udp_foreign_first = false;
  std::optional<std::uint32_t> udp_restart_from;  // --udp-restart N=M
  std::uint32_t udp_restart_to = 0;
  std::size_t audio_pes_carry = 0;  // 0: audio PES packets as in the file
  std::map<std::uint16_t, std::uint8_t> stream_id_overrides;  // PID -> stream id served
  std::map<std::uint16_t, double> pid_late_seconds;  // PID -> seconds its connections are closed at once
  std::vector<TimestampFault> timestamp_faults;
  std::uint64_t corrupt_one_in = 0;  // 0: no corruption
  std::uint64_t corrupt_seed = 1;
};

struct ParsedOptions {
  std::optional<Options> options;  // set when the command line is good
  bool help = false;               // --help was given
  std::string error;               // why the command line is bad
};

ParsedOptions parse_options(int argc, const char* const* argv);
std::string usage_text(std::string_view program);

}  // namespace sim
