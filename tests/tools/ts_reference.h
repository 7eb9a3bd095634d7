#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace simtest {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint64_t kPtsModulus = std::uint64_t{1} << 33;

// The whole file through the shared reader; throws naming the file when it is missing or empty,
// so a test without its transport stream ends on that message, not on an empty reading.
Bytes read_ts_file(const std::string& path);

// The tests' own reading of a transport stream (tests/support), written apart
// from the simulator's: what a PID carries from its first unit start on, for
// the PIDs that carry PES.
struct PidReference {
  Bytes bytes;
  std::vector<std::size_t> pes_starts;  // offsets into bytes, one per unit start
};
std::map<std::uint16_t, PidReference> reassemble_pids(const Bytes& ts);

// Steps through the PES packets by their PES_packet_length, checking that
// each lands exactly on 00 00 01 and the same stream_id, or on the end.
struct LengthWalk {
  std::string problem;  // empty when the walk is clean
  std::vector<std::size_t> lengths;  // PES_packet_length of each packet
};
LengthWalk walk_pes_lengths(const Bytes& stream);

std::size_t pes_packet_length_at(const Bytes& stream, std::size_t at);

struct PesTimestamps {
  std::optional<std::size_t> pts_at;  // offsets into the stream
  std::optional<std::size_t> dts_at;
};
PesTimestamps find_timestamps(const Bytes& stream, std::size_t pes_at);
std::uint64_t timestamp_at(const Bytes& stream, std::size_t at);
void store_timestamp(Bytes& stream, std::size_t at, std::uint64_t value);

// Span of the video PTS plus one frame: by how much a looped file's time
// stamps move per round.
std::uint64_t video_round_length(const PidReference& video);

bool contains_start_code(const Bytes& bytes, std::size_t from, std::size_t to);

}  // namespace simtest
