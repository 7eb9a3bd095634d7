/*
 * Turns a transport stream file into per-PID streams of PES packets, each with the time at which
 * it is due. The parsed payloads are first cut into packets, then the packets get clock values
 * from the PCR or, failing that, from their own DTS or PTS. After that the clocks are moved to
 * start at zero, and the length of one repetition is derived from the PTS. The order matters,
 * since each step reads what the one before stored.
 */
#include "served_media.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <stdexcept>

#include "event_log.h"
#include "repetition_length.h"
#include "stream_clock.h"
#include "transport_stream.h"

namespace sim {
namespace {

// Used for the pacing clock when a file has no PTS to measure a round by.
constexpr std::int64_t kFallbackRepetitionGap = kClockTicksPerSecond / 25;

std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("cannot read " + path);
  return bytes;
}

// Each packet runs from its PES start to the next one, and the last runs to the end of the
// payload. Starts at 0, 500 and 900 in 1200 bytes give sizes of 500, 400 and 300. Bytes before the
// first start belong to no packet.
std::vector<ServedPacket> split_packets(const PidPayload& payload) {
  std::vector<ServedPacket> packets;
  const std::span<const std::uint8_t> bytes(payload.bytes);
  for (std::size_t i = 0; i < payload.pes_starts.size(); ++i) {
    const std::size_t begin = payload.pes_starts[i].stream_offset;
    const std::size_t end = i + 1 < payload.pes_starts.size()
                                ? payload.pes_starts[i + 1].stream_offset
                                : bytes.size();
    ServedPacket packet;
    packet.offset = begin;
    packet.size = end - begin;
    packet.timestamps = locate_timestamps(bytes.subspan(begin, end - begin));
    packets.push_back(packet);
  }
  return packets;
}

// `at` counts from the start of the packet, not of the stream, as locate_timestamps was given the
// packet's bytes alone.
std::uint64_t timestamp_at(const ServedStream& stream, const ServedPacket& packet,
                           std::size_t at) {
  return read_timestamp(stream.packet_bytes(packet).subspan(at, kTimestampFieldSize));
}

// DTS comes first because packets are stored in decoding order, in which the PTS of reordered
// video frames jump back and forth.
std::optional<std::uint64_t> decode_time(const ServedStream& stream, const ServedPacket& packet) {
  const auto& at = packet.timestamps.dts_at ? packet.timestamps.dts_at : packet.timestamps.pts_at;
  if (!at) return std::nullopt;
  return timestamp_at(stream, packet, *at);
}

// Pacing by PCR, which all PIDs share.
void clock_from_pcr(std::map<std::uint16_t, ServedStream>& streams,
                    const TransportStreamContent& content, const StreamClock& clock) {
  for (auto& [pid, stream] : streams) {
    // split_packets made one packet for each PES start, so both lists share an index. The clock
    // needs the offset in the file, whereas the packet itself keeps only its offset within the
    // PID's payload.
    const auto& starts = content.pes_pids.at(pid).pes_starts;
    for (std::size_t i = 0; i < stream.packets.size(); ++i) {
      stream.packets[i].clock = clock.at(starts[i].file_offset);
    }
  }
}

// Without PCR: each packet's DTS (or PTS), on one time line for all PIDs;
// a packet with neither keeps the time of the one before.
void clock_from_timestamps(std::map<std::uint16_t, ServedStream>& streams) {
  std::optional<std::uint64_t> reference;
  for (auto& [pid, stream] : streams) {
    // Packets ahead of the first time stamp of their PID get 0, which is the reference's own time.
    std::int64_t previous = 0;
    for (auto& packet : stream.packets) {
      if (const auto t = decode_time(stream, packet)) {
        // The first time found, in PID order, becomes the zero for all PIDs. It need not be the
        // earliest; from_bytes evens that out by subtracting the smallest clock.
        if (!reference) reference = *t;
        previous = timestamp_distance(*t, *reference) * kClockTicksPerPtsTick;
      }
      packet.clock = previous;
    }
  }
}

// Looks at all packets, because neither PID order nor file order promises rising clocks. Both
// results start at the opposite limit, so the first packet replaces them.
std::pair<std::int64_t, std::int64_t> clock_range(
    const std::map<std::uint16_t, ServedStream>& streams) {
  std::int64_t first = std::numeric_limits<std::int64_t>::max();
  std::int64_t last = std::numeric_limits<std::int64_t>::min();
  for (const auto& [pid, stream] : streams) {
    for (const auto& packet : stream.packets) {
      first = std::min(first, packet.clock);
      last = std::max(last, packet.clock);
    }
  }
  return {first, last};
}

// Makes one series per PID, in which packets without a PTS leave no gap or placeholder. A PID
// without PTS still adds an empty series.
std::vector<PtsSeries> pts_series(const std::map<std::uint16_t, ServedStream>& streams) {
  std::vector<PtsSeries> all;
  for (const auto& [pid, stream] : streams) {
    PtsSeries series;
    series.video = is_video(stream.stream_id);
    for (const auto& packet : stream.packets) {
      if (!packet.timestamps.pts_at) continue;
      series.pts.push_back(timestamp_at(stream, packet, *packet.timestamps.pts_at));
    }
    all.push_back(std::move(series));
  }
  return all;
}

}  // namespace

ServedMedia ServedMedia::load(const std::string& path, EventLog& log) {
  const auto file = read_file(path);
  log.write("loaded " + path + " (" + std::to_string(file.size()) + " bytes)");
  return from_bytes(file, log);
}

ServedMedia ServedMedia::from_bytes(std::span<const std::uint8_t> file, EventLog& log) {
  TransportStreamContent content = parse_transport_stream(file);
  if (content.skipped_bytes > 0) {
    log.write("skipped " + std::to_string(content.skipped_bytes) + " bytes out of sync");
  }
  ServedMedia media;
  for (auto& [pid, payload] : content.pes_pids) {
    ServedStream stream;
    stream.pid = pid;
    stream.stream_id = payload.bytes[kStreamIdAt];
    // Must run before the payload's bytes are moved away. The packets hold offsets rather than
    // pointers, so they fit the moved bytes as well.
    stream.packets = split_packets(payload);
    stream.bytes = std::move(payload.bytes);  // the PES starts stay for the clock
    media.streams_.emplace(pid, std::move(stream));
  }
  if (media.streams_.empty()) throw std::runtime_error("no PES found in the transport stream");

  const StreamClock clock(content.pcr_samples);
  if (clock.usable()) {
    clock_from_pcr(media.streams_, content, clock);
    log.write("pacing by the PCR of PID " + hex(*content.pcr_pid));
  } else {
    clock_from_timestamps(media.streams_);
    log.write("no usable PCR: pacing by DTS/PTS");
  }
  const auto [first, last] = clock_range(media.streams_);
  for (auto& [pid, stream] : media.streams_) {
    // Shifts all PIDs by the same amount, which keeps their distance to each other: clocks of 500
    // and 800 become 0 and 300.
    for (auto& packet : stream.packets) packet.clock -= first;
  }

  media.repetition_pts_ = repetition_length(pts_series(media.streams_));
  // Pacing and time stamps must advance by the same time per round, or they would drift apart
  // while looping. 900000 PTS ticks, or 10 s, give 270000000 clock ticks. Without PTS the clock
  // span is used plus 1080000 ticks (40 ms), so that the last packet and the first of the next
  // round do not fall due together.
  media.repetition_clock_ = media.repetition_pts_ > 0
                                ? static_cast<std::int64_t>(media.repetition_pts_) *
                                      kClockTicksPerPtsTick
                                : last - first + kFallbackRepetitionGap;
  for (const auto& [pid, stream] : media.streams_) {
    log.write("PID " + hex(pid) + ": stream_id " + hex(stream.stream_id) + ", " +
              std::to_string(stream.packets.size()) + " PES packets, " +
              std::to_string(stream.bytes.size()) + " bytes");
  }
  log.write("one repetition = " + std::to_string(media.repetition_pts_) + " PTS ticks");
  return media;
}

// The pointer leads into this object's map, so it must not outlive the ServedMedia.
const ServedStream* ServedMedia::find(std::uint16_t pid) const {
  const auto found = streams_.find(pid);
  return found == streams_.end() ? nullptr : &found->second;
}

}  // namespace sim
