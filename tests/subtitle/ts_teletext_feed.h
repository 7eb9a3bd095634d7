#pragma once
// PES packets fed to a teletext decoder, as the recording will feed the packets it receives: one
// PID of a transport stream (the tests' own TS reassembly cuts them out), or the packets as the
// simulated receiver serves them.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>

#include "index/header_fields.h"
#include "subtitle/teletext_decoder.h"
#include "support/ts_reassembly.h"

namespace ttx_test {

inline constexpr uint8_t kPtsFlag = 0x80;

using after_packet = std::function<void(double)>;

// Feeds one packet with its PTS (kNoPts when it has none); returns the last PTS seen.
inline double feed_packet(teletext_decoder& decoder, std::span<const uint8_t> pes, double last,
                          const after_packet& after) {
  const double pts = pes.size() >= kPesHeaderWithPtsSize && (pes[kPesPtsFlagsOffset] & kPtsFlag) != 0
                         ? pes_pts(pes.data())
                         : kNoPts;
  decoder.feed(pes, pts);
  if (pts != kNoPts) last = pts;
  if (after) after(last);
  return last;
}

// The PES packets of one PID of a transport stream; after each packet, after(the last PTS seen).
// Returns the last PTS.
inline double feed_pid(teletext_decoder& decoder, std::span<const uint8_t> ts, int pid,
                       const after_packet& after = {}) {
  const qtest::TsReassembly streams = qtest::reassemble_ts(ts);
  const auto it = streams.pids.find(pid);
  double last = kNoPts;
  if (it == streams.pids.end()) return last;
  const qtest::PidPayload& payload = it->second;
  for (size_t i = 0; i < payload.unit_starts.size(); ++i) {
    const size_t begin = payload.unit_starts[i];
    const size_t end = i + 1 < payload.unit_starts.size() ? payload.unit_starts[i + 1] : payload.bytes.size();
    last = feed_packet(decoder, {payload.bytes.data() + begin, end - begin}, last, after);
  }
  return last;
}

// Back-to-back PES packets as the receiver serves a PID, each cut by its PES_packet_length.
inline double feed_pes_stream(teletext_decoder& decoder, std::span<const uint8_t> bytes,
                              const after_packet& after = {}) {
  double last = kNoPts;
  size_t at = 0;
  while (at + kPesLengthFieldEnd <= bytes.size()) {
    const size_t size = std::min(bytes.size() - at, static_cast<size_t>(pes_len(bytes.data() + at)) + kPesLengthFieldEnd);
    last = feed_packet(decoder, bytes.subspan(at, size), last, after);
    at += size;
  }
  return last;
}

}  // namespace ttx_test
