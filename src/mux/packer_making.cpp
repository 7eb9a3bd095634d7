#include "mux/packer_making.h"

#include "base/fatal_error.h"
#include "input/recorded_coding.h"
#include "mux/audio_packer.h"
#include "mux/subpicture_packer.h"
#include "mux/video_packer.h"

namespace {
std::unique_ptr<stream_packer> make_audio_packer(CStream& channel, audio_numbering& numbering, bool ac3) {
  auto audio = std::make_unique<audio_packer>(channel);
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
      return std::make_unique<subpicture_packer>(channel, numbering.next_subpicture());
    case stream_coding::teletext:
      break;
  }
  require_recorded_coding(channel);  // ends the run
  fatal_error("make_packer: no packer for the stream's coding");
}
