/*
 * Finds where audio frames begin in a stream that arrives in pieces of any size. feed runs three
 * phases: a bytewise search for a valid header, the collection of an expected header, and the
 * skipping of the body by the length that header gave. The phase, the partial header and the
 * remaining body length survive between calls, so a frame may be split anywhere.
 */
#include "index/audio_frame_follower.h"

#include <algorithm>
#include <cstring>

#include "index/ac3_frame.h"
#include "index/mpeg_audio_frame.h"

void audio_frame_follower::begin_at_frame() {
  state = phase::header;
  have = 0;
}

void audio_frame_follower::search() {
  state = phase::searching;
  have = 0;
}

int audio_frame_follower::header_size() const { return ac3 ? kAc3SyncInfoSize : kMpegAudioHeaderSize; }

int audio_frame_follower::frame_length(const uint8_t* h) const {
  return ac3 ? ac3_frame_bytes(h, kAc3SyncInfoSize) : mpeg_audio_frame_length(h);
}

void audio_frame_follower::take_rate(const uint8_t* h) {
  auto ticks = ac3 ? ac3_ticks_per_byte(h, kAc3SyncInfoSize) : mpeg_audio_ticks_per_byte(h);
  if (!ticks) return;
  rate = *ticks;
  rate_known = true;
  samples_per_second = (ac3 ? ac3_sample_rate(h, kAc3SyncInfoSize) : mpeg_audio_sample_rate(h)).value_or(0);
}

// The header of the frame that began is complete: the rest of the frame follows, or, when it is
// no valid header, the search goes on from the byte after the false start.
void audio_frame_follower::read_header() {
  const int size = header_size();
  const int length = frame_length(header);
  if (length >= size) {
    take_rate(header);
    state = phase::body;
    frame_bytes = length;
    body_left = length - size;
    return;
  }
  // Only the first byte is dropped, because a real header may begin inside the rejected one; the
  // next byte fed completes the window again.
  std::memmove(header, header + 1, static_cast<size_t>(size - 1));
  have = size - 1;
  state = phase::searching;
}

bool audio_frame_follower::search_byte(uint8_t byte) {
  const int size = header_size();
  if (have == size) {
    std::memmove(header, header + 1, static_cast<size_t>(size - 1));
    --have;
  }
  header[have++] = byte;
  return have == size && frame_length(header) >= size;
}

audio_frame_follower::starts audio_frame_follower::feed(const uint8_t* bytes, int count) {
  starts found;
  const int size = header_size();
  int i = 0;
  while (i < count) {
    if (state == phase::body) {
      if (body_left == 0) {
        state = phase::header;  // the next frame begins here
        have = 0;
        continue;
      }
      int skip = std::min(body_left, count - i);
      body_left -= skip;
      i += skip;
    } else if (state == phase::header) {
      // The start is noted before the header is checked, so it is reported in the call that holds
      // its first byte.
      if (have == 0) {
        if (found.first < 0) found.first = i;
        found.last = i;
        ++found.count;
      }
      header[have++] = bytes[i++];
      if (have == size) read_header();
    } else if (search_byte(bytes[i++])) {
      // i is already past the header: with size 4 and i = 10 the frame starts at 6. A negative
      // result means it began in an earlier call's bytes, for which this call has no index.
      const int start = i - size;
      if (start >= 0) {
        if (found.first < 0) found.first = start;
        found.last = start;
        ++found.count;
      }
      // search_byte has just accepted this same header, so this moves on to the body phase.
      read_header();
    }
  }
  return found;
}

int32_t audio_frame_follower::bytes_into_frame() const {
  if (state == phase::body) return frame_bytes - body_left;
  if (state == phase::header) return have;
  return 0;
}

int32_t audio_frame_follower::bytes_to_frame_end() const {
  if (state == phase::body) return body_left;
  // The frame length is unknown until the header is complete, so only the missing header bytes are
  // counted here.
  if (state == phase::header && have > 0) return header_size() - have;
  return 0;
}
