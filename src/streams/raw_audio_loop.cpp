/*
 * Runs the shared series loop with a mode that writes bare audio payload, and refuses streams of
 * any other kind with a fatal error.
 */
#include "streams/raw_audio_loop.h"

#include "base/fatal_error.h"
#include "streams/raw_audio_writer.h"
#include "streams/stream_series_loop.h"

namespace {
constexpr const char* kRawAudioExtension = "mpg";

// -raw writes the audio frames alone: teletext and DVB subtitles have no such form.
void require_audio(const CStream& channel) {
  if (is_audio_coding(channel.coding())) return;
  channel.buffer().context.set_as_fatal_context();
  fatal_errorf("%s: -raw writes audio only, record it with -pes or in the program stream", coding_name(channel.coding()));
}
}  // namespace

void generate_raw_audio(recording_run& session, const loop_parameters& params) {
  const series_mode mode{stream_kind::audio, kRawAudioExtension,
                         [](CStream& channel) -> std::unique_ptr<series_writer> {
                           // Checked while the channels are being opened, which the loop does
                           // before it opens that pass's files.
                           require_audio(channel);
                           return std::make_unique<raw_audio_writer>(channel);
                         },
                         "generate_raw_audio: fwrite failed", false};
  // Ids are not renumbered in this mode, as its chunks have no header to carry one.
  run_stream_series_loop(session, params, mode);
}
