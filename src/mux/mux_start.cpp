/*
 * Brings every channel of a recording to the point where its first pack is ready to be ordered.
 * The video is opened first because its first PTS gives the time base that every packer and
 * teletext track is then handed. Its own pack is filled last, since the system header in front of
 * it needs the finished list of streams.
 */
#include "mux/mux_start.h"

#include <cstring>

#include "mux/audio_numbering.h"
#include "mux/dvd_audio_rate.h"
#include "mux/pack_header.h"
#include "mux/packer_making.h"
#include "mux/pack_order.h"
#include "mux/system_header.h"
#include "mux/timing.h"

int start_mux_streams(const channel_opener& open, const mux_start_options& options,
                      std::vector<std::unique_ptr<CStream>>& channels, mux_streams& streams,
                      teletext_tracks& tracks) {
  const int count = options.stream_count;
  streams.reserve(static_cast<size_t>(count));
  audio_numbering numbering(options.dvd);
  channels.push_back(open(kVideoIndex, stream_kind::video));
  const double time_base = channels[kVideoIndex]->first_pts() - kStartLead - 1;
  init_pack_header(streams.emplace_back(make_packer(*channels[kVideoIndex], numbering)).pack);
  streams[kVideoIndex].packer->set_time_base(time_base);

  for (int i = 1; i < count; ++i) {
    channels.push_back(open(i, stream_kind::audio));
    if (channels.back()->coding() == stream_coding::teletext) {
      const size_t place = static_cast<size_t>(i);
      const std::vector<int> none;
      // From here on channel and stream indices may differ: with video, teletext and audio as
      // channels 0, 1 and 2, the audio becomes streams[1], which is why the channel index is kept
      // in tracks.channels.
      tracks.tracks.push_back(std::make_unique<teletext_track>(
          *channels.back(), place < options.pages.size() ? options.pages[place] : none,
          place < options.languages.size() ? options.languages[place] : std::string()));
      tracks.tracks.back()->start(time_base);
      tracks.channels.push_back(place);
      continue;
    }
    mux_stream& stream = streams.emplace_back(make_packer(*channels.back(), numbering));
    stream_packer& packer = *stream.packer;
    init_pack_header(stream.pack);
    packer.set_time_base(time_base);
    packer.fill_pack(stream.pack);
    if (options.dvd && is_audio_coding(packer.coding())) {
      // The PID is looked up by channel index i, not by place in streams; pids must be set
      // whenever dvd is, as it is read without a null check.
      warn_unless_dvd_sample_rate(options.pids[i], packer.coding() == stream_coding::ac3, packer.sample_rate());
    }
  }
  // The system header lists the multiplexed streams only.
  system_header header;
  begin_system_header(header, static_cast<int>(streams.size()));
  for (size_t i = 1; i < streams.size(); ++i) {
    const stream_packer& packer = *streams[i].packer;
    if (packer.coding() == stream_coding::dvb_subtitles) {
      add_subpicture_entry(header);
    } else {
      add_audio_entry(header, packer.stream_id());
    }
  }
  set_decoder_limits(streams, options.dvd);
  pack_buffer& video_pack = streams[kVideoIndex].pack;
  int header_bytes = 0;
  if (!options.dvd) {
    std::memcpy(video_pack.bytes + video_pack.cursor, header.bytes, static_cast<size_t>(header.length));
    // fill_pack starts the PES packet at the cursor, so this must come before the video's
    // fill_pack below.
    video_pack.cursor += header.length;
    header_bytes = header.length;
  }
  streams[kVideoIndex].packer->fill_pack(video_pack);
  return header_bytes;
}
