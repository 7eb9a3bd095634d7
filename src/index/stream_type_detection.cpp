/*
 * Decides from a stream's first bytes whether it is video or audio, and names the coding of its
 * first unit. The detection is a state machine whose members outlive each call: when bytes run out
 * it returns nothing, and the next call resumes in the same step. A candidate header with a length
 * is accepted once a header of the same id turns up where that length points; otherwise the search
 * restarts one byte further on. The coding choice keeps no state and goes by stream id first, then
 * by payload bytes.
 */
#include "index/stream_type_detection.h"

#include <algorithm>
#include <iterator>

#include "base/fatal_error.h"
#include "index/access_unit.h"
#include "index/header_fields.h"
#include "index/stream_ids.h"

namespace {
constexpr const char* kNotFoundMessage = "xlist::Type of Stream not found";
constexpr stream_pos kDetectionLimit = 100000;  // no search starts at or beyond this position
constexpr int32_t kSuccessorSlack = 20;         // start positions examined where the next header is due

bool is_candidate_id(uint8_t id) { return is_audio_sid(id) || is_video_sid(id); }
// Everything that is not video comes out as audio, private stream 1 included, so the id must have
// passed is_candidate_id first.
stream_kind type_of(uint8_t id) { return is_video_sid(id) ? stream_kind::video : stream_kind::audio; }

// Three bytes each: an AC-3 frame's sync word is 0x0B77, so neither is taken for the other.
bool is_teletext_start(const uint8_t* p) {
  if (p[0] < stream_id::teletext_data_first || p[0] > stream_id::teletext_data_last) return false;
  const bool unit_id = std::find(std::begin(stream_id::teletext_unit_ids), std::end(stream_id::teletext_unit_ids),
                                 p[1]) != std::end(stream_id::teletext_unit_ids);
  return unit_id && p[2] == stream_id::teletext_data_unit_length;
}

bool is_dvb_subtitle_start(const uint8_t* p) {
  return p[0] == stream_id::dvb_subtitle_data && p[1] == stream_id::dvb_subtitle_stream &&
         p[2] == stream_id::dvb_subtitle_segment_sync;
}
}  // namespace

const char* coding_name(stream_coding coding) {
  switch (coding) {
    case stream_coding::mpeg_video: return "MPEG video";
    case stream_coding::mpeg_audio: return "MPEG audio";
    case stream_coding::ac3: return "AC-3";
    case stream_coding::teletext: return "teletext";
    case stream_coding::dvb_subtitles: return "DVB subtitles";
  }
  return "unknown";
}

stream_coding detected_coding(uint8_t first_stream_id, const uint8_t* payload, int32_t length) {
  if (is_video_sid(first_stream_id)) return stream_coding::mpeg_video;
  if (is_mpeg_audio_sid(first_stream_id)) return stream_coding::mpeg_audio;
  // Both probes below read payload[0] to payload[2], so a shorter payload must not reach them.
  if (length < kCodingProbeBytes) return stream_coding::ac3;
  if (is_teletext_start(payload)) return stream_coding::teletext;
  if (is_dvb_subtitle_start(payload)) return stream_coding::dvb_subtitles;
  return stream_coding::ac3;
}

std::optional<stream_kind> stream_type_detection::detect(byte_source& source) {
  for (;;) {
    switch (step_) {
      case step::find_header: {
        if (!searching_) {
          // Tested only when a new search starts; one resumed after waiting for bytes goes on
          // regardless.
          if (pos_ >= kDetectionLimit) fatal_error(kNotFoundMessage);
          search_from_ = pos_;
          searching_ = true;
        }
        // Value 0 under a zero mask matches every start code. The reach is counted from pos_, so
        // resuming does not extend it.
        const stream_pos found = source.search(search_from_, pos_ + source.capacity(), 0, stream_id::any_mask, &id_,
                                               &search_from_);
        if (found == byte_source::kNotYet) return std::nullopt;
        if (found == kNoPosition) fatal_error(kNotFoundMessage);
        searching_ = false;
        pos_ = found;
        if (is_candidate_id(id_)) {
          step_ = step::read_header;
        } else {
          ++pos_;
        }
        break;
      }
      case step::read_header: {
        uint8_t header[kPesHeaderCopySize];
        if (!source.copy(pos_, header, kPesHeaderCopySize)) return std::nullopt;
        const int length = pes_len(header);
        if (length == 0) {  // an unbounded video packet; at position 0 nothing vouches for it
          if (pos_ > 0) return type_of(id_);
          ++pos_;
          step_ = step::find_header;
          break;
        }
        // A header at 1000 with length 2034 puts the next one at 1000 + 2034 + 6 = 3040.
        successor_ = successor_examined_ = pos_ + length + kPesLengthFieldEnd;
        step_ = step::read_successor;
        break;
      }
      case step::read_successor: {
        uint8_t header[kPesHeaderCopySize];
        // Serves as a wait: the search begins only once the 16 bytes from the due position have
        // come.
        if (!source.copy(successor_, header, kPesHeaderCopySize)) return std::nullopt;
        step_ = step::find_successor;
        break;
      }
      case step::find_successor: {
        uint8_t next_id = 0;
        const stream_pos found = source.search(successor_examined_, successor_ + kSuccessorSlack, 0,
                                               stream_id::any_mask, &next_id, &successor_examined_);
        if (found == byte_source::kNotYet) return std::nullopt;
        if (found != kNoPosition && next_id == id_) return type_of(id_);
        // Goes back to just after the rejected header, not to the successor, because a real header
        // may lie between them.
        ++pos_;
        step_ = step::find_header;
        break;
      }
    }
  }
}
