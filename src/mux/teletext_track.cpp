/*
 * Decodes a channel's teletext in step with the recording and hands the cues to the subtitle files
 * of the media file in progress. Units are taken, placed in time and decoded up to a given time; a
 * file change or the end first catches up to its own time, so that earlier cues reach the file
 * that ends. The time base must be set before units are taken, since placing them depends on it.
 */
#include "mux/teletext_track.h"

#include <algorithm>

#include "index/header_fields.h"

namespace {
std::vector<subtitle_track> known_tracks(const std::vector<int>& pages, const std::string& language) {
  std::vector<subtitle_track> known;
  for (const int page : pages) known.push_back({page, language});
  return known;
}
}  // namespace

teletext_track::teletext_track(CStream& channel, const std::vector<int>& pages, const std::string& language)
    : list_(channel.list()),
      cursor_(channel.list(), channel.buffer(), channel.stream_id()),
      decoder_(pages),
      series_(known_tracks(pages, language), language) {}

void teletext_track::start(double time_base) { timeline_.start(time_base, "teletext"); }

// Takes the next listed unit, placed, when one has arrived; its payload is then in payload_.
bool teletext_track::take_unit() {
  list_.scan();
  if (cursor_.listed() == 0) return false;
  const xelem& unit = cursor_.take_oldest();
  payload_.resize(static_cast<size_t>(unit.len > 0 ? unit.len : 0));
  const int32_t copied = cursor_.copy(payload_.data(), static_cast<int32_t>(payload_.size()));
  payload_.resize(static_cast<size_t>(copied));
  // No course of its own: the time stamps are unwrapped, and a packet without one counts at the
  // one before.
  held_pts_ = timeline_.place(unit.pts, std::nullopt);
  // Only now: the copy and the time stamp above still need the unit.
  cursor_.release();
  return true;
}

void teletext_track::follow(double up_to) {
  for (;;) {
    if (!holding_ && !take_unit()) return;
    holding_ = true;
    // A unit beyond up_to stays in payload_ for the next call, which must not take another over
    // it. One without a time stamp is decoded at once.
    if (held_pts_ != kNoPts && held_pts_ > up_to) return;
    decoder_.feed_payload(payload_, held_pts_);
    holding_ = false;
    const std::vector<teletext_cue> cues = decoder_.take_cues();
    // Cues are taken even before a file begins, so that old ones do not turn up in the first file.
    if (in_file_) series_.write(cues);
  }
}

void teletext_track::begin_file(const std::string& stem, double origin) {
  series_.begin_file(stem, origin);
  in_file_ = true;
}

void teletext_track::change_file(double pts, const std::string& stem, double origin) {
  follow(pts);
  if (!in_file_) return begin_file(stem, origin);
  series_.change_file(decoder_, pts, stem, origin);
}

void teletext_track::end(double pts) {
  follow(pts);
  if (in_file_) series_.end(decoder_, pts);
  in_file_ = false;
}

bool teletext_tracks::is_track(size_t channel) const {
  return std::find(channels.begin(), channels.end(), channel) != channels.end();
}

size_t teletext_tracks::stream_of(size_t channel) const {
  // With tracks on channels 1 and 3, channel 4 is stream 2.
  return channel - static_cast<size_t>(std::count_if(channels.begin(), channels.end(),
                                                     [channel](size_t c) { return c < channel; }));
}

void teletext_tracks::follow(double up_to) {
  for (auto& track : tracks) track->follow(up_to);
}
void teletext_tracks::begin_file(const std::string& stem, double origin) {
  for (auto& track : tracks) track->begin_file(stem, origin);
}
void teletext_tracks::change_file(double pts, const std::string& stem, double origin) {
  for (auto& track : tracks) track->change_file(pts, stem, origin);
}
void teletext_tracks::end(double pts) {
  for (auto& track : tracks) track->end(pts);
}
