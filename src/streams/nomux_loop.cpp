/*
 * Runs the shared series loop with a mode whose writers produce PES packets, the kind of writer
 * chosen by each stream's coding.
 */
#include "streams/nomux_loop.h"

#include "streams/pes_writer.h"
#include "streams/received_pes_writer.h"
#include "streams/stream_series_loop.h"

void generate_nomux_streams(recording_run& session, const loop_parameters& params) {
  const series_mode mode{stream_kind::detect, output_extension,
                         [](CStream& channel) -> std::unique_ptr<series_writer> {
                           // Subtitle packets are copied with their received headers; the other
                           // streams get newly built ones.
                           if (carries_subtitles(channel.coding())) return std::make_unique<received_pes_writer>(channel);
                           return std::make_unique<pes_writer>(channel);
                         },
                         "generate_nomux_streams: fwrite failed", true};
  run_stream_series_loop(session, params, mode);
}
