/*
 * Hands the shared series loop a mode that carries CStream::write_pes, and leaves all further work
 * to it.
 */
#include "output/nomux_loop.h"

#include "output/stream_series_loop.h"

void generate_nomux_streams(const loop_parameters& params) {
  const series_mode mode{kind_detect, output_extension, &CStream::write_pes, "generate_nomux_streams: fwrite failed",
                         true};
  run_stream_series_loop(params, mode);
}
