/*
 * Turns the bytes of a PES audio stream into units, one per packet payload, through a state
 * machine whose place is kept in members, so scan can return in mid-packet and go on there at the
 * next call. A packet passes from the header search to the field check, then to a look at what
 * follows it, then to the sink. The first unit appended ties the scanner to its stream id; a
 * rejected header moves the search on by one byte.
 */
#include "index/audio_scanner.h"

#include "base/status_line.h"
#include "index/header_fields.h"
#include "index/stream_ids.h"
#include "index/stream_type_detection.h"

namespace {
constexpr int kMaxPlausibleAudioLength = 9000;
constexpr int kPesFlagBytes = 3;  // the two flag bytes and PES_header_data_length
constexpr int kStreamIdOffset = 3;  // the stream id after 00 00 01
}  // namespace

// A header whose lengths contradict each other never gives a unit. Warnings only once
// synchronised: while synchronising, misses are expected.
bool audio_scanner::header_plausible(const uint8_t* header) {
  const double pts = pes_pts(header);
  length_ = pes_len(header);
  const int header_data_length = header[kPesHeaderDataLengthOffset];
  // Before synchronisation a wrong length is left to read_next, where it normally shows because no
  // matching header follows.
  if (synchronised_ && length_ > kMaxPlausibleAudioLength) {
    print_line("m_fill_audio: not plausible audio length: %u", static_cast<unsigned>(length_));
    return false;
  }
  if (length_ < kPesFlagBytes + header_data_length) {
    if (synchronised_)
      print_line("m_fill_audio: header data length %u does not fit packet length %u",
                 static_cast<unsigned>(header_data_length), static_cast<unsigned>(length_));
    return false;
  }
  // The packet length also counts the flag bytes and the header data: length 2000 with 5 bytes of
  // header data leaves 2000 - 3 - 5 = 1992 payload bytes.
  unit_ = xelem{scan_ + kPesFixedHeaderSize + header_data_length, length_ - kPesFlagBytes - header_data_length, pts,
                unit_other};
  return true;
}

// A DVB subtitle packet is listed once its PES_packet_length bytes are there: the stream is silent
// between displays, and the packet that ends one must not wait seconds for the next to show.
bool audio_scanner::ends_at_packet_length(byte_source& source) const {
  uint8_t probe[kCodingProbeBytes];
  // False also when the probe bytes have not arrived; the next header lies farther on, so
  // read_next then normally returns needs_bytes and asks again.
  if (id_ != stream_id::private_stream_1 || unit_.len < kCodingProbeBytes || !source.copy(unit_.pos, probe, kCodingProbeBytes)) return false;
  return detected_coding(id_, probe, kCodingProbeBytes) == stream_coding::dvb_subtitles;
}

stream_scanner::progress audio_scanner::scan(byte_source& source, unit_sink& sink) {
  for (;;) {
    switch (step_) {
      case step::find_header: {
        // Started once per search: after needs_bytes the same search resumes instead of beginning
        // again at scan_.
        if (!searching_) search_.start(source, scan_);
        searching_ = true;
        const uint8_t value = synchronised_ ? id_ : 0;
        const uint8_t mask = synchronised_ ? stream_id::exact_mask : stream_id::any_mask;
        uint8_t code = 0;
        const stream_pos found = search_.run(source, value, mask, &code);
        if (found == byte_source::kNotYet) return progress::needs_bytes;
        searching_ = false;
        scan_ = found;
        if (!synchronised_) {
          id_ = code;
          if (!is_audio_sid(id_)) {
            ++scan_;
            break;
          }
          // Called before the id is confirmed, so it can be called again with another id if this
          // candidate fails.
          sink.set_stream_id(id_);
        }
        step_ = step::read_header;
        break;
      }
      case step::read_header: {
        uint8_t header[kPesHeaderCopySize];
        if (!source.copy(scan_, header, kPesHeaderCopySize)) return progress::needs_bytes;
        if (header_plausible(header)) {
          step_ = step::read_next;
        } else {
          ++scan_;
          step_ = step::find_header;
        }
        break;
      }
      case step::read_next: {
        if (ends_at_packet_length(source)) {
          uint8_t last = 0;
          // No following header vouches for this packet, so its last byte must be there before the
          // unit is listed.
          if (!source.copy(unit_.pos + unit_.len - 1, &last, 1)) return progress::needs_bytes;
          subtitles_ = true;
          step_ = step::await_room;
          break;
        }
        uint8_t next[kPesHeaderCopySize];
        if (!source.copy(scan_ + length_ + kPesLengthFieldEnd, next, kPesHeaderCopySize)) return progress::needs_bytes;
        if (next[kStreamIdOffset] == id_) {
          step_ = step::await_room;
        } else {
          if (synchronised_) print_line("m_fill_audio: next audio frame failed, found: %02X", next[kStreamIdOffset]);
          ++scan_;
          step_ = step::find_header;
        }
        break;
      }
      case step::await_room:
        // The step stays await_room, so the finished unit is kept and offered again at the next
        // call.
        if (sink.full()) return progress::sink_full;
        sink.append(unit_);
        synchronised_ = true;
        scan_ = unit_.pos + unit_.len;
        step_ = step::find_header;
        break;
    }
  }
}
