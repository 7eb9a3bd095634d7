// The multiplexer loop: writes the packs in the order and at the SCRs that pack_order.h gives,
// changes files and stops where it lets them, and ends a file in order after a loss.
#include "mux/mux_loop.h"

#include <cstring>
#include <memory>
#include <vector>

#include "base/signals.h"
#include "base/status_line.h"
#include "index/header_fields.h"
#include "index/pes_header.h"
#include "base/stream_loss.h"
#include "mux/audio_numbering.h"
#include "mux/audio_packer.h"
#include "mux/dvd_audio_rate.h"
#include "mux/navigation_pack.h"
#include "mux/pack_header.h"
#include "mux/mux_streams.h"
#include "mux/pack_order.h"
#include "mux/system_header.h"
#include "mux/timing.h"
#include "mux/video_packer.h"
#include "output/output_file.h"

namespace {
constexpr const char* kWriteFailed = "generate_mux_stream: fwrite failed";
// Writes a pack with the given SCR; the pack is free again.
void write_pack_at(output_stream* output, pack_buffer& pack, double scr, int64_t& bytes_in_file) {
  fill_pack_scr(pack.bytes, scr);
  output->put_unit(pack.bytes, static_cast<size_t>(pack.length), kWriteFailed);
  bytes_in_file += pack.length;
  pack.cursor = kPackHeaderSize;
  pack.length = kPackSize;
}

// After a loss, where the model no longer leads: never below the pack's own due time, and at least
// one pack time after the previous pack.
void write_pack(output_stream* output, pack_buffer& pack, double& last_scr, int64_t& bytes_in_file) {
  if (pack.scr > last_scr) last_scr = pack.scr;
  write_pack_at(output, pack, last_scr, bytes_in_file);
  last_scr += kPackTime;
}

// A pack written before its turn takes the running clock's slot: raising the clock to the pack's own
// due time would make the video pack that follows arrive after its time stamps.
void write_pack_ahead(output_stream* output, pack_buffer& pack, double& last_scr, int64_t& bytes_in_file) {
  if (pack.scr > last_scr) pack.scr = last_scr;
  write_pack(output, pack, last_scr, bytes_in_file);
}

std::vector<pack_buffer> make_packs(int count) {
  std::vector<pack_buffer> packs(static_cast<size_t>(count));
  for (pack_buffer& pack : packs) init_pack_header(pack);
  return packs;
}

// The output side of a recording, which outlives the channels of a receiver that was lost.
struct mux_output {
  output_stream* file = nullptr;
  int file_counter = 1;
  int64_t bytes_in_file = 0;
  double last_scr = 0;
  pack_buffer navigation;
  bool late_reported = false;  // the warning that the streams do not fit the mux rate, once
};

// Opens the channels and their packers, fixes the time base from the first video PTS and fills the
// first pack of every stream, the system header in front of the video's.
void start_streams(const recording_run& session, const loop_parameters& params,
                   std::vector<std::unique_ptr<CStream>>& channels, mux_streams& streams,
                   std::vector<pack_buffer>& packs) {
  const int count = session.stream_count();
  channels.push_back(session.open_channel(kVideoIndex, stream_kind::video));
  const double time_base = channels[kVideoIndex]->first_pts() - kStartLead - 1;
  streams.video = std::make_unique<video_packer>(*channels[kVideoIndex]);
  streams.video->set_time_base(time_base);

  system_header header;
  begin_system_header(header, count);
  audio_numbering numbering(params.dvd_video);
  for (int i = 1; i < count; ++i) {
    channels.push_back(session.open_channel(i, stream_kind::audio));
    CStream& channel = *channels[static_cast<size_t>(i)];
    streams.audio.push_back(std::make_unique<audio_packer>(channel));
    audio_packer& audio = *streams.audio.back();
    const bool ac3 = channel.coding() == stream_coding::ac3;
    const audio_numbering::number number = numbering.next(ac3);
    channel.set_sid(number.stream_id);
    if (ac3) audio.set_substream(number.substream);  // each AC-3 stream a sub-stream of its own
    audio.set_time_base(time_base);
    audio.fill_pack(packs[static_cast<size_t>(i)]);
    if (params.dvd_video) warn_unless_dvd_sample_rate(params.pid_list[i], ac3, audio.sample_rate());
    add_audio_entry(header, static_cast<uint8_t>(channel.get_sid()));
  }
  pack_buffer& video_pack = packs[kVideoIndex];
  if (!params.dvd_video) {  // with -dvd the system header travels in the navigation packs
    std::memcpy(video_pack.bytes + video_pack.cursor, header.bytes, static_cast<size_t>(header.length));
    video_pack.cursor += header.length;
  }
  streams.video->fill_pack(video_pack);
}

// Writes the chosen stream's pending pack, with -dvd the navigation pack before it where it
// begins with a sequence header.
void write_step(pack_order& order, const pack_order::step& chosen, pack_buffer& pack, mux_output& out) {
  if (chosen.navigation) write_pack_at(out.file, out.navigation, chosen.navigation_scr, out.bytes_in_file);
  write_pack_at(out.file, pack, chosen.scr, out.bytes_in_file);
  const bool late = order.written(chosen);
  out.last_scr = order.scheduler().clock();
  if (late && !out.late_reported) {
    out.late_reported = true;
    print_line("WARNING: the streams need more than the mux rate of %d bytes/s: some units reach the decoder late",
               static_cast<int>(kProgramMuxRate * kMuxRateUnitBytes));
  }
}

// Writes packs by the decoder model until the stop, which ends the process, or a loss, which is
// thrown.
[[noreturn]] void multiplex(recording_run& session, const loop_parameters& params,
                            std::vector<std::unique_ptr<CStream>>& channels, mux_streams& streams,
                            std::vector<pack_buffer>& packs, mux_output& out) {
  pack_order order(streams, packs, decoder_limits(channels, params.dvd_video));
  for (;;) {
    if (const char* loss = first_stream_loss()) throw stream_lost{loss};
    if (out.bytes_in_file > params.max_file_bytes) next_file_requested.store(1);
    if (order.may_end_file() && (stop_requested.load() || next_file_requested.load())) {
      // A file that nothing went into yet has no audio frames to complete, and is the next file.
      if (out.bytes_in_file > 0) {
        order.begin_closing();
      } else {
        if (stop_requested.load()) session.finish(channels, {out.file});
        next_file_requested.store(0);
      }
    }
    if (order.closed()) {
      if (stop_requested.load()) session.finish(channels, {out.file});
      out.file = open_output_file(out.file, output_basename, output_extension, out.file_counter);
      next_file_requested.store(0);
      out.bytes_in_file = 0;
      order.open_next();
    }
    const pack_order::step chosen = order.next(params.dvd_video);
    write_step(order, chosen, packs[chosen.stream], out);
    session.tick(channels);
  }
}

// The video unit in progress is completed: packs go out until one ends with a whole unit (at the
// latest where the units indexed before the loss run out, or at the next sequence header).
void complete_video_unit(video_packer& video, pack_buffer& pack, mux_output& out) {
  try {
    while (pack.cursor == kPackSize && !video.pack_ends_with_whole_unit(pack)) {
      write_pack(out.file, pack, out.last_scr, out.bytes_in_file);
      video.fill_pack(pack);
    }
  } catch (const stream_lost&) {
    // the video is gone: its pack was closed after its last whole unit, if it had one
  }
  if (video.pack_ends_with_whole_unit(pack)) write_pack(out.file, pack, out.last_scr, out.bytes_in_file);
}

// An audio stream's filled pack goes out with the rest of the frame it ends in, taken from what
// arrived; when that frame did not come whole, the pack ends before it.
void end_audio_after_loss(audio_packer& audio, pack_buffer& pack, mux_output& out) {
  const int32_t into_frame = audio.bytes_into_frame();
  std::vector<pack_buffer> tail;
  try {
    for (int32_t left = audio.bytes_to_frame_end(); left > 0;) {
      init_pack_header(tail.emplace_back());
      audio.fill_audio_tail(tail.back(), left);
    }
  } catch (const stream_lost&) {
    if (audio.cut_before_frame(pack, into_frame)) write_pack_ahead(out.file, pack, out.last_scr, out.bytes_in_file);
    return;
  }
  write_pack_ahead(out.file, pack, out.last_scr, out.bytes_in_file);
  for (pack_buffer& rest : tail) write_pack_ahead(out.file, rest, out.last_scr, out.bytes_in_file);
}

// After a loss the file ends in order as far as the streams allow: the video unit in progress,
// then every audio stream's filled pack and the rest of its frame.
void end_after_loss(mux_streams& streams, std::vector<pack_buffer>& packs, mux_output& out) {
  if (out.file == nullptr) return;
  if (streams.video) complete_video_unit(*streams.video, packs[kVideoIndex], out);
  for (size_t i = 1; i <= streams.audio.size(); ++i) {
    if (packs[i].cursor != kPackSize) continue;  // its filling was cut short
    end_audio_after_loss(streams.audio_stream(i), packs[i], out);
  }
}
}  // namespace

void generate_mux_stream(recording_run& session, const loop_parameters& params) {
  mux_output out;
  if (params.dvd_video) init_navigation_pack(out.navigation);
  for (;;) {
    std::vector<std::unique_ptr<CStream>> channels;
    mux_streams streams;  // after the channels: the packers read their lists
    std::vector<pack_buffer> packs = make_packs(session.stream_count());
    try {
      start_streams(session, params, channels, streams, packs);
      session.streams_deliver();
      out.file = open_output_file(nullptr, output_basename, output_extension, out.file_counter);
      out.bytes_in_file = 0;
      out.last_scr = 0;
      multiplex(session, params, channels, streams, packs, out);
    } catch (const stream_lost& loss) {
      end_after_loss(streams, packs, out);
      session.after_loss(channels, {out.file}, loss.message);
      out.file = nullptr;
    }
  }
}
