#include "streams/stream_series_loop.h"

#include <cstring>
#include <memory>
#include <vector>

#include "base/fatal_error.h"
#include "base/signals.h"
#include "index/stream_ids.h"
#include "base/stream_loss.h"
#include "input/receive_loop.h"
#include "output/output_file.h"
#include "output/shown_streams.h"

namespace {
struct stream_series {
  char basename[kFileNameCapacity];
  int file_counter = 0;
  output_stream* file = nullptr;
  int64_t bytes_in_file = 0;
};

void name_series(stream_series& series, int index) {
  int length = std::snprintf(series.basename, sizeof series.basename, "%ss%d_p", output_basename, index);
  if (length < 0 || length >= static_cast<int>(sizeof series.basename)) {
    fatal_errorf("output base name too long: %ss%d_p", output_basename, index);
  }
}

// The next file of the series; a chunk of n bytes built in the previous file's buffer moves along.
uint8_t* next_file(stream_series& series, const series_mode& mode, uint8_t* chunk, int32_t n) {
  static uint8_t moving[kMaxSeriesChunk];
  std::memcpy(moving, chunk, static_cast<size_t>(n));
  series.file = open_output_file(series.file, series.basename, mode.extension, series.file_counter);
  next_file_requested.store(0);
  series.bytes_in_file = 0;
  chunk = series.file->reserve(kMaxSeriesChunk);
  std::memcpy(chunk, moving, static_cast<size_t>(n));
  return chunk;
}

// Writes what one stream has ready, at most the units listed when it begins: input faster than
// the output must not keep one stream's drain going while the others' lists stay full. Each chunk
// is built in the file's buffer. A pending next-file request goes to this stream. False when
// nothing was ready.
bool drain(series_writer& writer, stream_series& series, const series_mode& mode, int64_t max_file_bytes) {
  for (int32_t units = writer.listed();;) {
    uint8_t* chunk = series.file->reserve(kMaxSeriesChunk);
    const int32_t n = writer.write_chunk(chunk);
    if (next_file_requested.load() || series.bytes_in_file + n > max_file_bytes) {
      chunk = next_file(series, mode, chunk, n);
    }
    if (n == 0) return false;
    series.file->commit(static_cast<size_t>(n), mode.write_failed);
    series.bytes_in_file += n;
    if (writer.between_units() && --units <= 0) return true;
  }
}

// After a loss every audio series takes what is left of its stream, up to the last whole frame.
// The series of the i-th channel: each PID keeps its own series, whatever was left out before it.
stream_series& series_of(const recording_run& session, std::vector<stream_series>& series, size_t i) {
  return series[static_cast<size_t>(session.stream_place(static_cast<int>(i)))];
}

void end_audio_series(const recording_run& session, std::vector<std::unique_ptr<CStream>>& channels,
                      std::vector<std::unique_ptr<series_writer>>& writers, std::vector<stream_series>& series,
                      const series_mode& mode, int64_t max_file_bytes) {
  for (size_t i = 0; i < writers.size(); ++i) {
    stream_series& own = series_of(session, series, i);
    if (own.file == nullptr || !is_audio_coding(channels[i]->coding())) continue;
    writers[i]->end_stream();
    while (drain(*writers[i], own, mode, max_file_bytes)) {
    }
  }
}

// Opens every stream's channel and its writer; MPEG audio ids are renumbered in PID order where
// the mode asks.
void open_channels(const recording_run& session, const series_mode& mode,
                   std::vector<std::unique_ptr<CStream>>& channels,
                   std::vector<std::unique_ptr<series_writer>>& writers) {
  uint8_t next_audio_id = stream_id::mpeg_audio_first;
  for (int i = 0; i < session.stream_count(); ++i) {
    channels.push_back(session.open_channel(i, mode.channel_kind));
    CStream& channel = *channels.back();
    writers.push_back(mode.make_writer(channel));
    const bool mpeg_audio = channel.coding() == stream_coding::mpeg_audio;
    if (mode.renumber_mpeg_audio && mpeg_audio) writers.back()->set_stream_id(next_audio_id++);
  }
}

// The streams as the series are written; a channel whose writer is not made yet shows as received.
class shown_series : public shown_streams {
 public:
  shown_series(const std::vector<std::unique_ptr<CStream>>& channels,
               const std::vector<std::unique_ptr<series_writer>>& writers)
      : channels_(channels), writers_(writers) {}
  uint8_t stream_id(size_t index) const override {
    if (index < writers_.size()) return writers_[index]->stream_id();
    return channels_[index]->stream_id();
  }
  double drift(size_t) const override { return 0; }  // the program stream's figure

 private:
  const std::vector<std::unique_ptr<CStream>>& channels_;
  const std::vector<std::unique_ptr<series_writer>>& writers_;
};

std::vector<output_stream*> files_of(const std::vector<stream_series>& series) {
  std::vector<output_stream*> files;
  for (const stream_series& s : series) {
    if (s.file != nullptr) files.push_back(s.file);
  }
  return files;
}

// Drains every stream into its series until the stop, which ends the process, or a loss, which is
// thrown.
[[noreturn]] void write_series(recording_run& session, const loop_parameters& params, const series_mode& mode,
                               std::vector<std::unique_ptr<CStream>>& channels,
                               std::vector<std::unique_ptr<series_writer>>& writers,
                               const shown_streams& shown, std::vector<stream_series>& series) {
  for (;;) {
    if (stop_requested.load()) {
      writers.clear();  // before the channels they read
      session.finish(channels, shown, files_of(series));
    }
    if (const char* loss = first_stream_loss()) throw stream_lost{loss};
    for (size_t i = 0; i < writers.size(); ++i) {
      drain(*writers[i], series_of(session, series, i), mode, params.max_file_bytes);
    }
    // The next cycle once something was received (the loop scans every list), the cycle time at most.
    receiving_loop().pump(wait_clock::now() + std::chrono::milliseconds(kCycleSleepMilliseconds));
    session.tick(channels, shown);
  }
}
}  // namespace

void run_stream_series_loop(recording_run& session, const loop_parameters& params, const series_mode& mode) {
  std::vector<stream_series> series(static_cast<size_t>(session.pid_count()));
  for (size_t i = 0; i < series.size(); ++i) name_series(series[i], static_cast<int>(i));
  for (;;) {
    std::vector<std::unique_ptr<CStream>> channels;
    std::vector<std::unique_ptr<series_writer>> writers;
    const shown_series shown(channels, writers);
    try {
      open_channels(session, mode, channels, writers);
      session.streams_deliver();
      for (size_t i = 0; i < channels.size(); ++i) {
        stream_series& s = series_of(session, series, i);
        s.file = open_output_file(nullptr, s.basename, mode.extension, s.file_counter);
        s.bytes_in_file = 0;
      }
      write_series(session, params, mode, channels, writers, shown, series);
    } catch (const stream_lost& loss) {
      // Every file holds whole units only, audio whole frames.
      end_audio_series(session, channels, writers, series, mode, params.max_file_bytes);
      writers.clear();
      session.after_loss(channels, shown, files_of(series), loss.message);
      for (stream_series& s : series) s.file = nullptr;
    }
  }
}
