// The scanner of a video stream: synchronises on a sequence header after a PES header with a PTS,
// then appends one record per video PES packet, covering its payload from the first start code
// up to the next video PES header.
#include "index/header_fields.h"
#include "index/scanner_search.h"
#include "index/stream_ids.h"
#include "index/xlist.h"

namespace {
constexpr const char* kFullListMessage = "m_fill_video: timeout waiting with all buffers filled";

stream_pos find_code(CBuffer* buffer, stream_pos from, uint8_t value, uint8_t mask, uint8_t* code,
                     const char* what) {
  return find_start_code_or_die(buffer, from, value, mask, code, "m_fill_video", what);
}

struct header_times {
  double pts;
  double dts;
};

header_times read_header_times(CBuffer* buffer, stream_pos pos) {
  uint8_t header[kPesHeaderWithDtsCopySize];
  buffer->CopyBuffer(pos, header, kPesHeaderWithDtsCopySize);
  double pts = pes_pts(header);
  return {pts, pts >= 0 ? pes_dts(header) : kNoPts};
}

int32_t kind_of_code(uint8_t code) {
  if (code == stream_id::sequence_header) return unit_sequence_header;
  if (code == stream_id::group_of_pictures) return unit_group_of_pictures;
  return unit_other;
}

// Drops everything before the first sequence header that follows a PES header with a PTS.
// Returns that header's position; times receives the PTS and DTS of the PES header before it.
stream_pos synchronise(xlist* list, header_times& times) {
  CBuffer* buffer = list->stream_buffer();
  times = {kNoPts, kNoPts};
  for (stream_pos scan = 0;; ++scan) {
    uint8_t code = 0;
    scan = find_code(buffer, scan, 0, stream_id::any_mask, &code, "start code");
    bool synchronised = false;
    if (is_video_sid(code)) {
      list->set_stream_id(code);
      times = read_header_times(buffer, scan);
    } else if (code == stream_id::sequence_header && times.pts >= 0) {
      synchronised = true;
    }
    buffer->DiscardToPtr(scan);
    if (synchronised) return scan;
  }
}
}  // namespace

void m_fill_video(xlist* list) {
  CBuffer* buffer = list->stream_buffer();
  header_times times;
  stream_pos unit_start = synchronise(list, times);
  stream_pos scan = unit_start;
  int32_t kind = unit_sequence_header;
  for (;;) {
    list->wait_for_space(kFullListMessage);
    scan = find_code(buffer, scan + 1, stream_id::video_first, stream_id::video_family_mask, nullptr,
                     "video PES header");
    int32_t length = buffer->RemovePadding(unit_start, static_cast<int32_t>(scan - unit_start));
    list->append(xelem{unit_start, length, times.pts, kind, times.dts});

    times = read_header_times(buffer, scan);
    uint8_t code = 0;
    unit_start = find_code(buffer, scan + 1, 0, stream_id::any_mask, &code, "start code");
    uint8_t peek[kPesHeaderCopySize];
    buffer->CopyBuffer(unit_start, peek, kPesHeaderCopySize);  // waits until the unit's start is there
    kind = kind_of_code(code);
  }
}
