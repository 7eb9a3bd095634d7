#include "streams/raw_audio_loop.h"

#include "streams/raw_audio_writer.h"
#include "streams/stream_series_loop.h"

namespace {
constexpr const char* kRawAudioExtension = "mpg";
}

void generate_raw_audio(recording_run& session, const loop_parameters& params) {
  const series_mode mode{stream_kind::audio, kRawAudioExtension,
                         [](CStream& channel) -> std::unique_ptr<series_writer> {
                           return std::make_unique<raw_audio_writer>(channel);
                         },
                         "generate_raw_audio: fwrite failed", false};
  run_stream_series_loop(session, params, mode);
}
