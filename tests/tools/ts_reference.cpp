/*
 * Turns a transport stream file into PES bytes per PID and measures them: packet lengths,
 * timestamp offsets and values, the span of one round, start codes in a range. The bytes from
 * read_ts_file go through reassemble_pids, and the other functions work on the resulting streams.
 * find_timestamps yields the offsets that timestamp_at and store_timestamp take. Unusable input
 * throws, while a broken packet chain comes back as text in LengthWalk.
 */
#include "ts_reference.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <stdexcept>
#include <utility>

#include "support/file_contents.h"
#include "support/ts_reassembly.h"

namespace simtest {

Bytes read_ts_file(const std::string& path) {
  Bytes ts = qtest::read_binary_file(path);
  if (ts.empty()) throw std::runtime_error("cannot read " + path);
  return ts;
}

std::map<std::uint16_t, PidReference> reassemble_pids(const Bytes& ts) {
  qtest::TsReassembly reading = qtest::reassemble_ts(ts);
  if (reading.lost_sync_at) throw std::runtime_error("sample out of sync");
  std::map<std::uint16_t, PidReference> pids;
  for (auto& [pid, stream] : reading.pids) {
    pids.emplace(static_cast<std::uint16_t>(pid), PidReference{std::move(stream.bytes), std::move(stream.unit_starts)});
  }
  // Keeps streams that open with 00 00 01, so PIDs carrying tables such as the PAT drop out.
  std::erase_if(pids, [](const auto& entry) {
    const Bytes& b = entry.second.bytes;
    return b.size() < 3 || b[0] != 0 || b[1] != 0 || b[2] != 1;
  });
  return pids;
}

std::size_t pes_packet_length_at(const Bytes& stream, std::size_t at) {
  return (std::size_t{stream.at(at + 4)} << 8) | stream.at(at + 5);
}

LengthWalk walk_pes_lengths(const Bytes& stream) {
  LengthWalk walk;
  std::size_t at = 0;
  // The first packet's stream_id binds all later ones; an empty stream skips the loop and reports
  // no problem.
  const std::uint8_t id = stream.size() > 3 ? stream[3] : 0;
  while (at < stream.size()) {
    if (at + 6 > stream.size() || stream[at] != 0 || stream[at + 1] != 0 || stream[at + 2] != 1 ||
        stream[at + 3] != id) {
      walk.problem = "no 00 00 01 " + std::to_string(id) + " at " + std::to_string(at);
      return walk;
    }
    const std::size_t length = pes_packet_length_at(stream, at);
    if (length == 0) {
      walk.problem = "unbounded PES packet at " + std::to_string(at);
      return walk;
    }
    walk.lengths.push_back(length);
    at += 6 + length;
  }
  // One packet of length 6 in a 10-byte stream moves at to 12, past the end.
  if (at != stream.size()) walk.problem = "last packet runs past the end";
  return walk;
}

PesTimestamps find_timestamps(const Bytes& stream, std::size_t pes_at) {
  PesTimestamps found;
  if (pes_at + 9 > stream.size() || (stream[pes_at + 6] & 0xc0) != 0x80) return found;
  // Flags 2 means PTS alone, 3 means PTS with DTS five bytes after it.
  const int flags = stream[pes_at + 7] >> 6;
  if (flags & 0x2) found.pts_at = pes_at + 9;
  if (flags == 0x3) found.dts_at = pes_at + 14;
  return found;
}

std::uint64_t timestamp_at(const Bytes& stream, std::size_t at) {
  // Checking the fifth byte with at() covers the whole field before the pointer steps back to its
  // first.
  const std::uint8_t* f = &stream.at(at + 4) - 4;
  return (std::uint64_t((f[0] >> 1) & 0x7) << 30) | (std::uint64_t(f[1]) << 22) |
         (std::uint64_t(f[2] >> 1) << 15) | (std::uint64_t(f[3]) << 7) | (f[4] >> 1);
}

void store_timestamp(Bytes& stream, std::size_t at, std::uint64_t value) {
  std::uint8_t* f = &stream.at(at + 4) - 4;
  // The masks keep prefix and marker bits. With markers set and prefix 2, 90000 is stored as 21 00
  // 05 BF 21.
  f[0] = static_cast<std::uint8_t>((f[0] & 0xf1) | (((value >> 30) & 0x7) << 1));
  f[1] = static_cast<std::uint8_t>((value >> 22) & 0xff);
  f[2] = static_cast<std::uint8_t>((f[2] & 0x01) | (((value >> 15) & 0x7f) << 1));
  f[3] = static_cast<std::uint8_t>((value >> 7) & 0xff);
  f[4] = static_cast<std::uint8_t>((f[4] & 0x01) | ((value & 0x7f) << 1));
}

std::uint64_t video_round_length(const PidReference& video) {
  std::set<std::uint64_t> pts;
  for (const std::size_t start : video.pes_starts) {
    const auto found = find_timestamps(video.bytes, start);
    if (found.pts_at) pts.insert(timestamp_at(video.bytes, *found.pts_at));
  }
  if (pts.size() < 2) throw std::runtime_error("too few video PTS");
  // The smallest gap counts as one frame: PTS 0, 3600, 7200 give 7200 + 3600 = 10800.
  std::uint64_t frame = kPtsModulus;
  for (auto it = std::next(pts.begin()); it != pts.end(); ++it) {
    frame = std::min(frame, *it - *std::prev(it));
  }
  return *pts.rbegin() - *pts.begin() + frame;
}

bool contains_start_code(const Bytes& bytes, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i + 2 < to; ++i) {
    if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) return true;
  }
  return false;
}

}  // namespace simtest
