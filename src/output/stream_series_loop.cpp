/*
 * Records each stream into files of its own by polling: a set-up pass opens a channel and a first
 * file per stream, then an endless loop drains the channels in turn, sleeps and ticks the session.
 * The mode supplies the function that produces the chunks, so the loop needs no knowledge of their
 * format. Channel i and series i belong to the same stream.
 */
#include "output/stream_series_loop.h"

#include <memory>
#include <vector>

#include "app/fatal_error.h"
#include "app/recording_session.h"
#include "app/signals.h"
#include "app/sleep_milliseconds.h"
#include "index/stream_ids.h"
#include "output/checked_write.h"
#include "output/output_file.h"

namespace {
struct stream_series {
  char basename[kFileNameCapacity];
  int file_counter = 0;
  FILE* file = nullptr;
  int64_t bytes_in_file = 0;
};

void name_series(stream_series& series, int index) {
  int length = std::snprintf(series.basename, sizeof series.basename, "%ss%d_p", output_basename, index);
  // snprintf returns the length the whole name needs, so a result of the buffer size or more means
  // it was cut. Base "rec" and index 1 give "recs1_p".
  if (length < 0 || length >= static_cast<int>(sizeof series.basename)) {
    fatal_errorf("output base name too long: %ss%d_p", output_basename, index);
  }
}

// Writes everything that one stream has ready; a pending next-file request goes to this stream.
void drain(CStream& channel, stream_series& series, const series_mode& mode, int64_t max_file_bytes,
           uint8_t* chunk) {
  for (;;) {
    int32_t n = (channel.*mode.produce)(chunk);
    // Tested before the write, so a chunk is never split between files: with a limit of 1000000,
    // 990000 bytes written and n = 20000, the chunk starts the next file. A request is honoured
    // even when n is 0.
    if (next_file_requested.load() || series.bytes_in_file + n > max_file_bytes) {
      series.file = open_output_file(series.file, series.basename, mode.extension, series.file_counter);
      next_file_requested.store(0);
      series.bytes_in_file = 0;
    }
    if (n == 0) return;
    checked_write(series.file, chunk, static_cast<size_t>(n), mode.write_failed);
    series.bytes_in_file += n;
  }
}
}  // namespace

void run_stream_series_loop(const loop_parameters& params, const series_mode& mode) {
  recording_session session(params);
  const int count = session.stream_count();
  std::vector<std::unique_ptr<CStream>> channels;
  std::vector<stream_series> series(static_cast<size_t>(count));
  uint8_t next_audio_id = stream_id::mpeg_audio_first;
  for (int i = 0; i < count; ++i) {
    channels.push_back(session.open_channel(i, mode.channel_kind));
    stream_series& s = series[static_cast<size_t>(i)];
    name_series(s, i);
    s.file = open_output_file(nullptr, s.basename, mode.extension, s.file_counter);
    CStream& channel = *channels.back();
    const bool mpeg_audio = is_mpeg_audio_sid(static_cast<uint8_t>(channel.get_sid()));
    // Only MPEG audio uses up an id, so other streams between two of them leave no gap.
    if (mode.renumber_mpeg_audio && mpeg_audio) channel.set_sid(next_audio_id++);
  }

  // One buffer serves all streams, because drain writes each chunk out before it asks for the
  // next.
  static uint8_t chunk[kChunkBufferSize];
  for (;;) {
    if (stop_requested.load()) {
      std::vector<FILE*> files;
      for (const stream_series& s : series) files.push_back(s.file);
      session.finish(channels, files);
    }
    for (int i = 0; i < count; ++i) {
      drain(*channels[static_cast<size_t>(i)], series[static_cast<size_t>(i)], mode, params.max_file_bytes, chunk);
    }
    sleep_milliseconds(kCycleSleepMilliseconds);
    session.tick(channels);
  }
}
