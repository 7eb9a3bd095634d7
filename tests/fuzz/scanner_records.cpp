/*
 * Runs a scanner over the same bytes twice, first with everything arriving at once, then in small
 * chunks. The records of the first run are checked one by one against the received bytes and their
 * predecessor. The second run must then yield the same units and stream id, so a result that
 * depends on how the bytes arrive ends as a violation.
 */
#include "scanner_records.h"

#include <cstring>
#include <memory>
#include <vector>

#include "base/fatal_error.h"
#include "index/audio_scanner.h"
#include "index/header_fields.h"
#include "index/video_scanner.h"
#include "support/chunked_source.h"

namespace fuzz {

namespace {
constexpr int kMaxAudioRecord = 9000;  // once synchronised, the plausible packet length bounds a record
constexpr size_t kMaxChunk = 61;       // chunks of 1 to this many bytes in the chunked run
constexpr int32_t kSpareCapacity = 64;  // as a ring buffer that holds the whole input

void check_record(const xelem& e, const xelem* previous, input received, stream_kind type) {
  const auto size = static_cast<stream_pos>(received.size());
  require(e.pos >= 0 && e.len >= 0 && e.pos + e.len <= size, "record outside the stream", e.pos, e.len);
  if (previous != nullptr) {
    // Gaps between records pass, overlaps do not: after a record at 10 of length 5, the next may
    // begin at 15 or later.
    require(e.pos >= previous->pos + previous->len, "record overlaps the previous one", e.pos, previous->pos);
  } else if (type == stream_kind::video) {
    require(e.kind == unit_sequence_header && has_pts(e), "first video record not a sequence header with PTS", e.kind);
  }
  require(e.pts == kNoPts || (e.pts >= 0 && e.pts < kTimestampWrap), "PTS outside 33 bits",
          static_cast<long long>(e.pts));
  if (type == stream_kind::video) {
    require(e.kind >= unit_other && e.kind <= unit_group_of_pictures, "video record kind", e.kind);
    const uint8_t* unit = received.data() + e.pos;
    // The length is tested first: the record is known to lie within the stream, so three bytes or
    // more make unit[0] to unit[2] readable.
    require(e.len < 3 || (unit[0] == 0 && unit[1] == 0 && unit[2] == 1), "video record without its start code", e.pos);
  } else {
    require(e.kind == unit_other, "audio record kind", e.kind);
    require(previous == nullptr || e.len <= kMaxAudioRecord, "audio record length", e.len);
  }
}

std::unique_ptr<stream_scanner> scanner_of(stream_kind type) {
  if (type == stream_kind::video) return std::make_unique<video_scanner>();
  return std::make_unique<audio_scanner>();
}

// The units of one run; chunk 0: everything arrives at once.
support::collected_units run(input received, stream_kind type, size_t chunk) {
  support::chunked_source source(received, static_cast<int32_t>(received.size()) + kSpareCapacity);
  support::collected_units sink;
  const std::unique_ptr<stream_scanner> scanner = scanner_of(type);
  try {
    if (chunk == 0) {
      // The extra byte keeps the chunk size above zero for an empty input.
      support::feed_in_chunks(*scanner, source, sink, received.size() + 1);
    } else {
      support::feed_in_chunks(*scanner, source, sink, chunk, 1, kMaxChunk);
    }
  } catch (const fatal_condition&) {
    // the scanner gave up on the bytes
  }
  // Units collected before a fatal condition are still returned, so both runs must agree on those
  // too.
  return sink;
}

bool same_unit(const xelem& a, const xelem& b) {
  return a.pos == b.pos && a.len == b.len && a.pts == b.pts && a.kind == b.kind && a.dts == b.dts;
}
}  // namespace

void scan_records(input received, stream_kind type) {
  const support::collected_units whole = run(received, type, 0);
  for (size_t i = 0; i < whole.units.size(); ++i) {
    check_record(whole.units[i], i == 0 ? nullptr : &whole.units[i - 1], received, type);
  }
  // Derived from the input length, so a replay uses the same chunk size: 100 bytes give 1 + 39 =
  // 40, 122 bytes give 1.
  const support::collected_units chunked = run(received, type, 1 + received.size() % kMaxChunk);
  // The counts must match before the loop below, which indexes both lists with the same i.
  require(chunked.units.size() == whole.units.size(), "chunked arrival gives another number of units",
          static_cast<long long>(chunked.units.size()), static_cast<long long>(whole.units.size()));
  for (size_t i = 0; i < whole.units.size(); ++i) {
    require(same_unit(chunked.units[i], whole.units[i]), "chunked arrival gives another unit", static_cast<long long>(i));
  }
  require(chunked.stream_id == whole.stream_id, "chunked arrival gives another stream id", chunked.stream_id,
          whole.stream_id);
}

}  // namespace fuzz
