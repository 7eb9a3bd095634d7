/*
 * Turns a channel into the packer that suits its coding, drawing stream and sub-stream numbers
 * from the shared audio_numbering as it goes. The numbers therefore follow the order in which the
 * caller asks for packers.
 */
#include "mux/packer_making.h"

#include <cstring>
#include <string>

#include "base/fatal_error.h"
#include "base/run_settings.h"
#include "subtitle/subpicture_unit.h"
#include "input/recorded_coding.h"
#include "mux/audio_packer.h"
#include "mux/subpicture_packer.h"
#include "mux/video_packer.h"

namespace {
// The first sub-picture stream keeps the palette beside the series ("vts_01_palette.rgb"); none
// on standard output.
std::unique_ptr<stream_packer> make_subpicture_packer(CStream& channel, audio_numbering& numbering) {
  // Drawn once per call and used twice: as the packer's sub-stream and to tell whether this is the
  // first sub-picture stream.
  const uint8_t substream = numbering.next_subpicture();
  const bool beside = substream == subpicture::kFirstSubstream && std::strcmp(output_basename, "-") != 0;
  return std::make_unique<subpicture_packer>(channel, substream, beside ? subpicture_palette_path(output_basename) : "");
}

std::unique_ptr<stream_packer> make_audio_packer(CStream& channel, audio_numbering& numbering, bool ac3) {
  auto audio = std::make_unique<audio_packer>(channel);
  // The ac3 flag goes into the numbering too, and number.substream is used only when it is set.
  const audio_numbering::number number = numbering.next(ac3);
  audio->set_stream_id(number.stream_id);
  if (ac3) audio->set_substream(number.substream);  // each AC-3 stream a sub-stream of its own
  return audio;
}
}  // namespace

std::unique_ptr<stream_packer> make_packer(CStream& channel, audio_numbering& numbering) {
  switch (channel.coding()) {
    case stream_coding::mpeg_video:
      return std::make_unique<video_packer>(channel);
    case stream_coding::mpeg_audio:
      return make_audio_packer(channel, numbering, false);
    case stream_coding::ac3:
      return make_audio_packer(channel, numbering, true);
    case stream_coding::dvb_subtitles:
      return make_subpicture_packer(channel, numbering);
    // No packer exists for teletext: start_mux_streams makes tracks of such channels from index 1
    // on without calling here.
    case stream_coding::teletext:
      break;
  }
  require_recorded_coding(channel);  // ends the run
  fatal_error("make_packer: no packer for the stream's coding");
}
