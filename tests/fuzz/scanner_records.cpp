#include "scanner_records.h"

#include <cstring>
#include <memory>
#include <vector>

#include "base/fatal_error.h"
#include "index/header_fields.h"
#include "index/xlist.h"

namespace fuzz {

namespace {
constexpr int kMaxAudioRecord = 9000;  // once synchronised, the plausible packet length bounds a record

void check_record(const xelem& e, const xelem* previous, input received, int32_t type, CBuffer& buffer) {
  const auto size = static_cast<stream_pos>(received.size());
  require(e.pos >= 0 && e.len >= 0 && e.pos + e.len <= size, "record outside the stream", e.pos, e.len);
  if (previous != nullptr) {
    require(e.pos >= previous->pos + previous->len, "record overlaps the previous one", e.pos, previous->pos);
  } else if (type == type_video) {
    require(e.kind == unit_sequence_header && has_pts(e), "first video record not a sequence header with PTS", e.kind);
  }
  require(e.pts == kNoPts || (e.pts >= 0 && e.pts < kTimestampWrap), "PTS outside 33 bits",
          static_cast<long long>(e.pts));
  if (type == type_video) {
    require(e.kind >= unit_other && e.kind <= unit_group_of_pictures, "video record kind", e.kind);
  } else {
    require(e.kind == unit_other, "audio record kind", e.kind);
    require(previous == nullptr || e.len <= kMaxAudioRecord, "audio record length", e.len);
  }
  std::vector<uint8_t> copy(static_cast<size_t>(e.len) + 1);  // never empty: CopyBuffer gets storage
  buffer.CopyBuffer(e.pos, copy.data(), e.len);
  copy.pop_back();
  require(std::memcmp(copy.data(), received.data() + e.pos, copy.size()) == 0, "record bytes differ", e.pos);
  if (type == type_video && e.len >= 3) {
    require(copy[0] == 0 && copy[1] == 0 && copy[2] == 1, "video record without its start code", e.pos);
  }
}
}  // namespace

void scan_records(input received, int32_t type) {
  std::unique_ptr<CBuffer> buffer(fed_buffer(received));
  try {
    xlist list(buffer.get(), type);
    xelem previous{};
    for (bool first = true;; first = false) {
      const xelem e = list.getelem();
      check_record(e, first ? nullptr : &previous, received, type, *buffer);
      previous = e;
      list.release();
    }
  } catch (const fatal_condition&) {
    // the data ran out, or the scanner gave up on it
  }
}

}  // namespace fuzz
