// Stream type detection for channels that are not told whether they carry video or audio: a PES
// header of a video or audio id counts once the next header of the same id follows where its
// PES_packet_length says.
#include "base/fatal_error.h"
#include "index/header_fields.h"
#include "index/stream_ids.h"
#include "index/xlist.h"

namespace {
constexpr stream_pos kDetectionLimit = 100000;  // no search starts at or beyond this position
constexpr int32_t kSuccessorSlack = 20;         // start positions examined where the next header is due

bool is_candidate_id(uint8_t id) { return is_audio_sid(id) || is_video_sid(id); }

bool confirmed(CBuffer* buffer, stream_pos pos, uint8_t id) {
  uint8_t header[kPesHeaderCopySize];
  buffer->CopyBuffer(pos, header, kPesHeaderCopySize);
  int length = pes_len(header);
  if (length == 0) return pos > 0;  // unbounded video packet; at position 0 nothing vouches for it
  stream_pos next = pos + length + kPesLengthFieldEnd;
  buffer->CopyBuffer(next, header, kPesHeaderCopySize);  // only waits until the bytes are there
  uint8_t next_id = 0;
  return buffer->SearchStreamID(next, kSuccessorSlack, 0, stream_id::any_mask, &next_id) != kNoPosition &&
         next_id == id;
}
}  // namespace

int32_t detect_stream_type(CBuffer* buffer) {
  for (stream_pos p = 0; p < kDetectionLimit; ++p) {
    uint8_t id = 0;
    p = buffer->SearchStreamID(p, 0, 0, stream_id::any_mask, &id);
    if (p == kNoPosition) break;
    if (is_candidate_id(id) && confirmed(buffer, p, id)) return is_video_sid(id) ? type_video : type_audio;
  }
  fatal_error("xlist::Type of Stream not found");
}
