#pragma once
// A transport stream's PES packets of one PID fed to a teletext decoder, as the recording will
// feed the packets it receives; the tests' own TS reassembly cuts them out.
#include <cstdint>
#include <functional>
#include <span>

#include "index/header_fields.h"
#include "subtitle/teletext_decoder.h"
#include "support/ts_reassembly.h"

namespace ttx_test {

inline constexpr uint8_t kPtsFlag = 0x80;

// Each packet's PTS, or kNoPts; after each packet, after(pts) (the last PTS seen).
inline double feed_pid(teletext_decoder& decoder, std::span<const uint8_t> ts, int pid,
                       const std::function<void(double)>& after = {}) {
  const qtest::TsReassembly streams = qtest::reassemble_ts(ts);
  const auto it = streams.pids.find(pid);
  double last = kNoPts;
  if (it == streams.pids.end()) return last;
  const qtest::PidPayload& payload = it->second;
  for (size_t i = 0; i < payload.unit_starts.size(); ++i) {
    const size_t begin = payload.unit_starts[i];
    const size_t end = i + 1 < payload.unit_starts.size() ? payload.unit_starts[i + 1] : payload.bytes.size();
    const std::span<const uint8_t> pes(payload.bytes.data() + begin, end - begin);
    const double pts = pes.size() >= kPesHeaderWithPtsSize && (pes[kPesPtsFlagsOffset] & kPtsFlag) != 0
                           ? pes_pts(pes.data())
                           : kNoPts;
    decoder.feed(pes, pts);
    if (pts != kNoPts) last = pts;
    if (after) after(last);
  }
  return last;
}

}  // namespace ttx_test
