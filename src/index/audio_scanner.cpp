// The scanner of an audio stream (MPEG audio or private stream 1): one record per PES packet, its
// payload, appended once the next header of the same stream id is where the length says.
#include <cstdio>

#include "base/status_line.h"
#include "index/header_fields.h"
#include "index/scanner_search.h"
#include "index/stream_ids.h"
#include "index/xlist.h"

namespace {
constexpr const char* kFullListMessage = "m_fill_audio: timeout waiting with all buffers filled";
constexpr int kMaxPlausibleAudioLength = 9000;
constexpr int kPesFlagBytes = 3;  // the two flag bytes and PES_header_data_length

struct packet_check {
  bool accepted = false;
  xelem record{};
};

// Examines the PES header at pos: its payload becomes a record when the next header of the same id
// begins right after it. A header whose lengths contradict each other never gives a record.
// Warnings only during indexing: while synchronising, misses are expected.
packet_check examine(CBuffer* buffer, stream_pos pos, uint8_t id, bool indexing) {
  uint8_t header[kPesHeaderCopySize];
  buffer->CopyBuffer(pos, header, kPesHeaderCopySize);
  packet_check check;
  double pts = pes_pts(header);
  int length = pes_len(header);
  int header_data_length = header[kPesHeaderDataLengthOffset];
  if (indexing && length > kMaxPlausibleAudioLength) {
    print_line("m_fill_audio: not plausible audio length: %u", static_cast<unsigned>(length));
    return check;
  }
  if (length < kPesFlagBytes + header_data_length) {
    if (indexing)
      print_line("m_fill_audio: header data length %u does not fit packet length %u",
                 static_cast<unsigned>(header_data_length), static_cast<unsigned>(length));
    return check;
  }
  uint8_t next[kPesHeaderCopySize];
  buffer->CopyBuffer(pos + length + kPesLengthFieldEnd, next, kPesHeaderCopySize);
  if (next[3] != id) {
    if (indexing) print_line("m_fill_audio: next audio frame failed, found: %02X", next[3]);
    return check;
  }
  check.accepted = true;
  check.record = xelem{pos + kPesFixedHeaderSize + header_data_length,
                       length - kPesFlagBytes - header_data_length, pts, unit_other};
  return check;
}

stream_pos find_header(CBuffer* buffer, stream_pos from, uint8_t value, uint8_t mask, uint8_t* id) {
  return find_start_code_or_die(buffer, from, value, mask, id, "m_fill_audio", "audio PES header");
}

xelem synchronise(xlist* list, uint8_t& id) {
  CBuffer* buffer = list->stream_buffer();
  for (stream_pos scan = 0;; ++scan) {
    scan = find_header(buffer, scan, 0, stream_id::any_mask, &id);
    if (!is_audio_sid(id)) continue;
    list->set_stream_id(id);
    packet_check check = examine(buffer, scan, id, false);
    if (check.accepted) return check.record;
  }
}
}  // namespace

void m_fill_audio(xlist* list) {
  CBuffer* buffer = list->stream_buffer();
  uint8_t id = 0;
  xelem record = synchronise(list, id);
  for (;;) {
    list->wait_for_space(kFullListMessage);
    list->append(record);
    stream_pos scan = record.pos + record.len;
    for (;; ++scan) {
      scan = find_header(buffer, scan, id, stream_id::exact_mask, nullptr);
      packet_check check = examine(buffer, scan, id, true);
      if (check.accepted) {
        record = check.record;
        break;
      }
    }
  }
}
