// The multiplexer loop: writes the packs in the order and at the SCRs that pack_order.h gives,
// changes files and stops where it lets them, and ends a file in order after a loss.
#include "mux/mux_loop.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/signals.h"
#include "base/status_line.h"
#include "base/stream_loss.h"
#include "index/pes_header.h"
#include "index/sequence_header.h"
#include "mux/file_origin.h"
#include "mux/loss_output.h"
#include "mux/mux_start.h"
#include "mux/mux_stream.h"
#include "mux/navigation_pack.h"
#include "mux/pack_header.h"
#include "mux/pack_order.h"
#include "mux/teletext_track.h"
#include "mux/pack_scheduler.h"
#include "mux/timing.h"
#include "mux/video_format_watch.h"
#include "output/output_file.h"
#include "output/shown_streams.h"

namespace {
constexpr const char* kWriteFailed = "generate_mux_stream: fwrite failed";

// The session closed the channels at a file change, so that all streams begin the next file.
struct streams_restart {};
// Writes a pack with the given SCR; the pack is free again.
void write_pack_at(output_stream* output, pack_buffer& pack, double scr, int64_t& bytes_in_file) {
  fill_pack_scr(pack.bytes, scr);
  output->put_unit(pack.bytes, static_cast<size_t>(pack.length), kWriteFailed);
  bytes_in_file += pack.length;
  pack.cursor = kPackHeaderSize;
  pack.length = kPackSize;
}

// The output side of a recording, which outlives the channels of a receiver that was lost.
struct mux_output {
  output_stream* file = nullptr;
  int file_counter = 1;
  int64_t bytes_in_file = 0;
  double last_scr = 0;
  pack_buffer navigation;
  bool late_reported = false;  // the warning that the streams do not fit the mux rate, once
  video_format_watch video_format;  // -dvd: a file per video format, and its conformance warnings
  // The subtitle files of a file wait for its opening packs, which fix its origin.
  file_origin origin;
  bool opening = false;
  std::optional<double> change_pts;  // where the file that opens began, after a split
};

// The packs one stream leaves after a loss, kept so that all streams' go out together in the
// order the decoder model gives.
struct left_packs : loss_output {
  std::vector<pack_buffer> packs;
  void write(pack_buffer& pack) override {
    packs.push_back(pack);
    pack.cursor = kPackHeaderSize;
    pack.length = kPackSize;
  }
  void write_ahead(pack_buffer& pack) override { write(pack); }
};

// The streams as the multiplexer writes them; a channel whose stream is not made yet shows as
// received.
class shown_mux_streams : public shown_streams {
 public:
  shown_mux_streams(const std::vector<std::unique_ptr<CStream>>& channels, const mux_streams& streams,
                    const teletext_tracks& tracks)
      : channels_(channels), streams_(streams), tracks_(tracks) {}
  uint8_t stream_id(size_t index) const override {
    if (const mux_stream* stream = multiplexed(index)) return stream->packer->stream_id();
    return channels_[index]->stream_id();
  }
  double drift(size_t index) const override {
    const mux_stream* stream = multiplexed(index);
    return stream != nullptr ? stream->packer->drift() : 0;
  }

 private:
  // The multiplexed stream of a channel; nullptr for a teletext track or one not made yet.
  const mux_stream* multiplexed(size_t index) const {
    if (tracks_.is_track(index)) return nullptr;
    const size_t stream = tracks_.stream_of(index);
    return stream < streams_.size() ? &streams_[stream] : nullptr;
  }

  const std::vector<std::unique_ptr<CStream>>& channels_;
  const mux_streams& streams_;
  const teletext_tracks& tracks_;
};

// The sequence header a video pack begins with (after its PES header).
std::optional<sequence_header_fields> pack_sequence_header(const pack_buffer& pack) {
  return find_sequence_header(pack.bytes + kPackHeaderSize, static_cast<size_t>(pack.length - kPackHeaderSize));
}

// -dvd: a group of pictures goes into the file: the warnings of its format, and the session learns
// of it (for the DVD project file).
void note_group(recording_run& session, video_format_watch& watch, const pack_buffer& pack) {
  const std::optional<sequence_header_fields> fields = pack_sequence_header(pack);
  if (!fields) return;
  for (const std::string& warning : watch.written(*fields)) print_line("%s", warning.c_str());
  const double pts = pes_pts(pack.bytes + kPackHeaderSize);
  if (pts != kNoPts) session.group_written(pts, *fields);
}

// -dvd: the next file begins where the video format changes, so that each file holds one.
void split_at_format_change(video_format_watch& watch, const pack_buffer& video_pack) {
  const std::optional<sequence_header_fields> fields = pack_sequence_header(video_pack);
  if (!fields) return;
  if (const std::optional<std::string> change = watch.change_due(*fields)) {
    print_line("%s", change->c_str());
    next_file_requested.store(1);
  }
}

// Writes the chosen stream's pending pack, with -dvd the navigation pack before it where it
// begins with a sequence header.
void write_step(recording_run& session, pack_order& order, const pack_order::step& chosen, pack_buffer& pack,
                mux_output& out) {
  if (chosen.navigation) write_pack_at(out.file, out.navigation, chosen.navigation_scr, out.bytes_in_file);
  if (chosen.navigation) note_group(session, out.video_format, pack);
  write_pack_at(out.file, pack, chosen.scr, out.bytes_in_file);
  const bool late = order.sent(chosen);
  out.last_scr = order.clock();
  if (late && !out.late_reported) {
    out.late_reported = true;
    print_line("WARNING: the streams need more than the mux rate of %d bytes/s: some units reach the decoder late",
               static_cast<int>(kProgramMuxRate * kMuxRateUnitBytes));
  }
  order.refill(chosen);
}

// The name of the file opened last without its extension; "" for standard output.
std::string latest_file_stem() {
  const std::string name = latest_output_file_name();
  const std::string suffix = std::string(".") + output_extension;
  if (name == "-" || name.size() < suffix.size()) return "";
  return name.substr(0, name.size() - suffix.size());
}

// A file begins: its subtitle files wait for its opening packs.
void begin_subtitle_file(mux_output& out, std::optional<double> change_pts) {
  out.origin.begin();
  out.opening = true;
  out.change_pts = change_pts;
}

// After a pack: the teletext up to the recording's present goes into the subtitle files, once the
// file that opens has its origin; until then no further than where the file changed.
void follow_teletext(teletext_tracks& tracks, const pack_order& order, mux_output& out) {
  if (tracks.tracks.empty()) return;
  if (out.opening) {
    if (!order.opened()) return;
    out.opening = false;
    const std::string stem = latest_file_stem();
    if (stem.empty()) return;  // standard output: no file beside it
    if (out.change_pts) {
      tracks.change_file(*out.change_pts, stem, out.origin.value());
    } else {
      tracks.begin_file(stem, out.origin.value());
    }
  }
  tracks.follow(order.clock() + kVideoScrLead);
}

// The PTS of the video's pending pack, which begins with a sequence header where a file changes
// or the recording ends; else the recording's present.
double video_pack_time(const mux_streams& streams, const pack_order& order) {
  const std::optional<double> pts = pack_pes_pts(streams[kVideoIndex].pack);
  return pts ? *pts : order.clock() + kVideoScrLead;
}

// Writes packs by the decoder model until the stop, which ends the process, or a loss or a restart
// of the streams at a file change, which are thrown.
[[noreturn]] void multiplex(recording_run& session, const loop_parameters& params,
                            std::vector<std::unique_ptr<CStream>>& channels, mux_streams& streams,
                            teletext_tracks& tracks, const shown_streams& shown, mux_output& out) {
  pack_order order(streams);
  begin_subtitle_file(out, std::nullopt);
  // The orderly end: the subtitle files end where the video does.
  const auto finish = [&] {
    tracks.end(video_pack_time(streams, order));
    session.finish(channels, shown, {out.file});
  };
  for (;;) {
    if (const char* loss = first_stream_loss()) throw stream_lost{loss};
    if (out.bytes_in_file > params.max_file_bytes) next_file_requested.store(1);
    if (params.dvd_video && out.bytes_in_file > 0 && order.may_end_file()) {
      split_at_format_change(out.video_format, streams[kVideoIndex].pack);
    }
    if (order.may_end_file() && (stop_requested.load() || next_file_requested.load())) {
      // A file that nothing went into yet has no audio frames to complete, and is the next file.
      if (out.bytes_in_file > 0) {
        order.begin_closing();
      } else {
        if (stop_requested.load()) finish();
        next_file_requested.store(0);
      }
    }
    if (order.closed()) {
      if (stop_requested.load()) finish();
      if (session.restart_due()) {
        // The subtitle files end where the video's file does, before the channels close.
        tracks.end(video_pack_time(streams, order));
        if (session.restart_at_file_change(channels, shown, {out.file})) throw streams_restart{};
      }
      out.file = open_output_file(out.file, output_basename, output_extension, out.file_counter);
      next_file_requested.store(0);
      out.bytes_in_file = 0;
      order.open_next();
      begin_subtitle_file(out, video_pack_time(streams, order));
    }
    const pack_order::step chosen = order.next(params.dvd_video);
    if (out.opening) out.origin.written(streams[chosen.stream].pack);  // before it is filled anew
    write_step(session, order, chosen, streams[chosen.stream].pack, out);
    follow_teletext(tracks, order, out);
    session.tick(channels, shown);
  }
}

// After a loss the file ends in order as far as the streams allow: the video unit in progress,
// every other stream's filled pack and the rest of its frame, each pack at the SCR the decoder
// model gives it, in the order of their due times: written one stream after the other, the video's
// would push the clock past the audio packs' time stamps. The subtitle files end there too.
void end_after_loss(mux_streams& streams, teletext_tracks& tracks, mux_output& out) {
  if (out.file == nullptr) return;
  std::vector<left_packs> left(streams.size());
  for (size_t i = 0; i < streams.size(); ++i) streams[i].packer->end_after_loss(streams[i].pack, left[i]);
  std::vector<size_t> sent(streams.size(), 0);
  double clock = out.last_scr;
  for (;;) {
    for (size_t i = 0; i < streams.size(); ++i) {
      streams[i].offered = sent[i] < left[i].packs.size();
      if (streams[i].offered) streams[i].pack = left[i].packs[sent[i]];
    }
    const pack_choice chosen = choose_pack(streams, clock, true);
    if (chosen.stream < 0) break;
    mux_stream& stream = streams[static_cast<size_t>(chosen.stream)];
    write_pack_at(out.file, stream.pack, chosen.scr, out.bytes_in_file);
    enter_decoder_buffer(stream, chosen.scr);
    clock = clock_after(clock, chosen.scr);
    ++sent[static_cast<size_t>(chosen.stream)];
  }
  out.last_scr = clock;
  tracks.end(out.last_scr + kVideoScrLead);
}
}  // namespace

void generate_mux_stream(recording_run& session, const loop_parameters& params) {
  mux_output out;
  if (params.dvd_video) init_navigation_pack(out.navigation);
  const channel_opener open = [&session](int index, stream_kind kind) { return session.open_channel(index, kind); };
  for (;;) {
    // The PIDs that take part, in their order: a PID left out may change them from one attempt to the next.
    std::vector<int> pids;
    for (int i = 0; i < session.stream_count(); ++i) pids.push_back(params.pid_list[session.stream_place(i)]);
    mux_start_options options{session.stream_count(), params.dvd_video, pids.data(), {}, {}};
    for (int i = 0; i < session.stream_count(); ++i) {
      const int place = session.stream_place(i);
      options.pages.push_back(params.pid_pages[place]);
      options.languages.emplace_back(params.pid_language[place].three_letter);
    }
    std::vector<std::unique_ptr<CStream>> channels;
    mux_streams streams;  // after the channels: the packers read their lists
    teletext_tracks tracks;  // after the channels: the tracks read their lists
    const shown_mux_streams shown(channels, streams, tracks);
    try {
      start_mux_streams(open, options, channels, streams, tracks);
      session.streams_deliver();
      out.file = open_output_file(nullptr, output_basename, output_extension, out.file_counter);
      out.bytes_in_file = 0;
      out.last_scr = 0;
      multiplex(session, params, channels, streams, tracks, shown, out);
    } catch (const stream_lost& loss) {
      end_after_loss(streams, tracks, out);
      session.after_loss(channels, shown, {out.file}, loss.message);
      out.file = nullptr;
    } catch (const streams_restart&) {
      out.file = nullptr;
    }
  }
}
